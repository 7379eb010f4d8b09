// The keyring module: QtKeychain behind the KeyringEngine interface. Built as a module
// of its own and loaded by the keychain where a session bus exists; the platform
// library itself never links QtKeychain or D-Bus.
//
// QtKeychain's jobs answer asynchronously, on the event loop of the thread that started
// them. They run here on one thread of the module's own, and the caller waits for the
// answer without running an event loop: no timer, reply or tap of the caller's is
// delivered inside a keychain call.

#include "platform/security/KeyringEngine.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace {

using platform::KeyringEngine;

struct Pending {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    KeyringEngine::Answer answer;
};

// The jobs' thread, started by the first call and ended with the application.
QObject* jobContext()
{
    static QObject* context = [] {
        // Never destroyed: a job still waiting for the keyring may hold on to it.
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("keyring"));
        auto* object = new QObject;
        object->moveToThread(thread);
        thread->start();
        qAddPostRoutine([] {
            if (QThread* running = jobContext()->thread()) {
                running->quit();
                running->wait(1000);
            }
        });
        return object;
    }();
    return context;
}

KeyringEngine::Answer run(const std::function<QKeychain::Job*()>& make, int timeoutMs)
{
    auto pending = std::make_shared<Pending>();
    QMetaObject::invokeMethod(jobContext(), [make, pending] {
        QKeychain::Job* job = make();
        // A job deletes itself once it has answered; one never answered lives on, as its
        // library may still call it.
        job->setAutoDelete(true);
        QObject::connect(job, &QKeychain::Job::finished, job, [pending](QKeychain::Job* finished) {
            KeyringEngine::Answer answer;
            switch (finished->error()) {
            case QKeychain::NoError:
                answer.status = KeyringEngine::Status::Done;
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished))
                    answer.data = read->binaryData();
                break;
            case QKeychain::EntryNotFound:
                answer.status = KeyringEngine::Status::NotFound;
                break;
            default:
                answer.error = finished->errorString();
                break;
            }
            std::lock_guard lock(pending->mutex);
            pending->answer = std::move(answer);
            pending->done = true;
            pending->answered.notify_all();
        });
        job->start();
    }, Qt::QueuedConnection);

    std::unique_lock lock(pending->mutex);
    if (!pending->answered.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pending->done; })) {
        KeyringEngine::Answer late;
        late.error = QStringLiteral("no answer within %1 ms").arg(timeoutMs);
        return late;
    }
    return pending->answer;
}

class QtKeychainEngine final : public KeyringEngine {
public:
    Answer read(const QString& service, const QString& account, int timeoutMs) const override
    {
        return run([service, account] {
            auto* job = new QKeychain::ReadPasswordJob(service);
            job->setKey(account);
            return job;
        }, timeoutMs);
    }

    Answer write(const QString& service, const QString& account, const QByteArray& data,
                 int timeoutMs) const override
    {
        return run([service, account, data] {
            auto* job = new QKeychain::WritePasswordJob(service);
            job->setKey(account);
            // Text stays readable in the desktop's keyring window; other bytes are kept
            // encoded. Both read back as the same bytes.
            const QString text = QString::fromUtf8(data);
            if (text.toUtf8() == data && !data.contains('\0'))
                job->setTextData(text);
            else
                job->setBinaryData(data);
            return job;
        }, timeoutMs);
    }

    Answer remove(const QString& service, const QString& account, int timeoutMs) const override
    {
        return run([service, account] {
            auto* job = new QKeychain::DeletePasswordJob(service);
            job->setKey(account);
            return job;
        }, timeoutMs);
    }
};

}  // namespace

extern "C" Q_DECL_EXPORT const platform::KeyringEngine* cinemaKeyring()
{
    static const QtKeychainEngine engine;
    return &engine;
}
