// The shipped client: nothing is added to its start.

#include "app/ClientDrivers.h"

void ClientDrivers::addOptions(QCommandLineParser& /*parser*/) {}

void ClientDrivers::start(const QCommandLineParser& /*parser*/, AppDelegate& /*delegate*/) {}
