#pragma once
// The application's icon badge number. There is no home screen here: the number is
// kept for the process and shown by the client's window in its title. One per process
// (a service of platform::Services); main thread.

#include <QObject>

namespace platform {

class IconBadge final : public QObject {
    Q_OBJECT
public:
    IconBadge() = default;
    [[nodiscard]] static IconBadge& shared();

    [[nodiscard]] int number() const { return m_number; }
    // Negative numbers count as 0 (no badge).
    void setNumber(int number);
    // "Varn Video" with the number after it in brackets while it is above 0.
    [[nodiscard]] static QString titleWithBadge(const QString& title, int number);

signals:
    void numberChanged(int number);

private:
    int m_number = 0;
};

}  // namespace platform
