#pragma once
// Where a program built on the client's own start for measuring it adds options and their
// work: the shipped client links none (app/NoDrivers.cpp), the benchmarks' driver program
// links its own (bench/client/ClientDrivers.cpp). Main thread, called from main().

class AppDelegate;
class QCommandLineParser;

namespace ClientDrivers {

// Adds the drivers' options to the client's command line, before it is read; --help
// lists them with the client's.
void addOptions(QCommandLineParser& parser);
// Starts the work of the drivers' options given, once the client has launched and
// before its event loop runs.
void start(const QCommandLineParser& parser, AppDelegate& delegate);

}  // namespace ClientDrivers
