#pragma once
// Qt converts a picture as large as ours (450 x 450) on the threads of its global pool. On
// Windows the process must not end while one of them is still on its way out
// (picturethreads_win32.cpp says why); elsewhere this does nothing.

#include <memory>

namespace corvana::widgets {

// Declared in main before the application object, and before anything uses Qt's pool: it
// starts the pool's threads itself, so that it knows each of them, and its end, after the
// application object's, waits until every one of them has ended.
class PictureThreads final {
public:
    PictureThreads();
    ~PictureThreads();
    PictureThreads(const PictureThreads&) = delete;
    PictureThreads& operator=(const PictureThreads&) = delete;

private:
    struct Known;
    std::shared_ptr<Known> known_;
};

} // namespace corvana::widgets
