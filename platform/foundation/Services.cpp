#include "platform/foundation/Services.h"

#include <QCoreApplication>
#include <QThreadPool>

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
// object and the libraries' own exit handlers do.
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
    self.end();
}

void Services::reset()
{
    container().end();
}

// Work of the global pool reaches services (the start's preparation reads the bundle
// and the keychain, a reply is decoded, a trust built) and may still run: it ends
// before the first service goes, or it would use, or make anew, a service being
// destroyed. Qt 6.4 waits for that pool only after the application's post routines,
// this end among them.
void Services::end()
{
    if (QThreadPool* pool = QThreadPool::globalInstance())
        pool->waitForDone();
    clear();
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
