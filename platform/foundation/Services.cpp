#include "platform/foundation/Services.h"

#include <QCoreApplication>

namespace platform {

Services& Services::container()
{
    static Services services;
    return services;
}

Services::~Services()
{
    // At the process's end too, newest first: a service may use older ones as it goes.
    clear();
}

// Services hold threads, sockets and windows that must end before the application
// object and the libraries' own exit handlers do (a network thread stopped after the
// TLS library's cleanup leaves that thread's state behind).
void Services::endWithApplication()
{
    if (m_endsWithApplication || !QCoreApplication::instance())
        return;
    m_endsWithApplication = true;
    qAddPostRoutine(&Services::applicationEnded);
}

void Services::applicationEnded()
{
    Services& self = container();
    {
        std::lock_guard lock(self.m_mutex);
        self.m_endsWithApplication = false;
    }
    self.clear();
}

void Services::reset()
{
    container().clear();
}

void Services::clear()
{
    Services& self = *this;
    for (;;) {
        Entry entry{std::type_index(typeid(void)), {}};
        {
            std::lock_guard lock(self.m_mutex);
            if (self.m_order.empty())
                return;
            entry = std::move(self.m_order.back());
            self.m_order.pop_back();
        }
        // Destroyed outside the lock's bookkeeping so a destructor may still reach
        // services made before it.
        entry.destroy();
        std::lock_guard lock(self.m_mutex);
        self.m_objects.erase(entry.key);
    }
}

}  // namespace platform
