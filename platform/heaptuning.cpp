/*
 * Fixes three malloc limits, which also turns off glibc's dynamic adjustment.
 */
#include "platform/heaptuning.h"

#include <malloc.h>

void TuneProcessHeap() {
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    mallopt(M_TOP_PAD, 1024 * 1024);
}
