#include "widgets/picturethreads.h"

#include <windows.h>

#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <mutex>
#include <vector>

namespace corvana::widgets {

// Wine (8.0) ends a process by signalling every thread its server still counts as running,
// and a thread caught on its way out crashes wine's signal handling: the process dies by
// SIGSEGV after main has returned. The pool's threads are such threads: the application
// object's destructor tells them to quit, and QThread::wait returns as soon as their run is
// over, before the system has seen them end. A thread's handle is signalled once it has, so
// the end waits on the handles. Windows ends a process safely in either case.
struct PictureThreads::Known {
    std::mutex mutex;
    std::vector<HANDLE> threads;
    QSemaphore started;
    QSemaphore go;
};

PictureThreads::PictureThreads() : known_(std::make_shared<Known>()) {
    QThreadPool* pool = QThreadPool::globalInstance();
    // Its threads then stay until the pool is done: none comes later that is not known here.
    pool->setExpiryTimeout(-1);
    // On an empty pool each start makes a thread of its own (the pool counts a task as
    // running from its start); each task then holds its thread until all have started.
    const int count = std::max(1, pool->maxThreadCount());
    for (int i = 0; i < count; ++i)
        pool->start([known = known_] {
            HANDLE self = nullptr;
            if (::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(),
                                  ::GetCurrentProcess(), &self, SYNCHRONIZE, FALSE, 0)) {
                const std::lock_guard lock(known->mutex);
                known->threads.push_back(self);
            }
            known->started.release();
            known->go.acquire();
        });
    known_->started.acquire(count);
    known_->go.release(count);
}

PictureThreads::~PictureThreads() {
    // The application object's end has told the threads to quit; where there was none, this does.
    if (QThreadPool* pool = QThreadPool::globalInstance())
        pool->waitForDone();
    const std::lock_guard lock(known_->mutex);
    for (const HANDLE thread : known_->threads) {
        ::WaitForSingleObject(thread, INFINITE);
        ::CloseHandle(thread);
    }
}

} // namespace corvana::widgets
