#include "keptpage/pagememory.h"

#include <QImage>

#include <cstdlib> // defines __GLIBC__ where glibc is the C library

#ifdef __GLIBC__
#include <malloc.h>
#endif

void keepFreedPageMemory()
{
#ifdef __GLIBC__
    // The largest threshold glibc accepts: an A4 page at 200 dpi is 15 MB.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
}

void returnFreedPageMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

bool hasRoomToWorkOn(const QSize &pixels)
{
    // Eight bytes a pixel, more than twice a page's three; never touched, so that the
    // probe costs only what the system commits to it, while it lives.
    return !QImage(pixels, QImage::Format_RGBA64).isNull();
}
