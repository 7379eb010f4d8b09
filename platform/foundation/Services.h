#pragma once
// The process's services container: every process-wide singleton lives here, is
// made on first use and destroyed in reverse order of creation, with the application
// object when there is one, once the work still running on the global thread pool is
// done (else at the process's end). Tests call reset() to simulate a fresh launch over
// the same folders.

#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace platform {

class Services final {
public:
    // The one instance of T, made on first use. Safe from any thread; T's
    // constructor may itself ask for other services.
    template <class T>
    static T& get()
    {
        Services& self = container();
        std::lock_guard lock(self.m_mutex);
        const std::type_index key(typeid(T));
        if (auto it = self.m_objects.find(key); it != self.m_objects.end())
            return *static_cast<T*>(it->second);
        auto object = std::make_unique<T>();
        T* raw = object.get();
        self.m_objects.emplace(key, raw);
        self.m_order.push_back(Entry{key, [o = std::shared_ptr<T>(std::move(object))]() mutable { o.reset(); }});
        self.endWithApplication();
        return *raw;
    }

    // Whether T has been made since the last reset.
    template <class T>
    static bool has()
    {
        Services& self = container();
        std::lock_guard lock(self.m_mutex);
        return self.m_objects.count(std::type_index(typeid(T))) != 0;
    }

    // Destroys every service, newest first, once the global thread pool's work is done
    // (as the application's end does).
    static void reset();

    Services() = default;
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

private:
    struct Entry {
        std::type_index key;
        std::function<void()> destroy;
    };
    static Services& container();
    static void applicationEnded();
    void end();
    void clear();
    void endWithApplication();

    std::recursive_mutex m_mutex;
    std::unordered_map<std::type_index, void*> m_objects;
    std::vector<Entry> m_order;
    bool m_endsWithApplication = false;  // applicationEnded() is among the application's post routines
};

}  // namespace platform
