#include "widgets/picturethreads.h"

namespace corvana::widgets {

// A process may end with the pool's threads in any state.
struct PictureThreads::Known {};

PictureThreads::PictureThreads() = default;
PictureThreads::~PictureThreads() = default;

} // namespace corvana::widgets
