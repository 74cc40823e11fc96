#pragma once
// The allocator's settings for a long-running reader, set once at start.

// glibc gives free memory at the top of the heap back to the kernel as soon
// as 128 KiB is free, so every feed's parse and store grew the heap and
// shrank it again (a brk each way, and each shrink a TLB flush on every CPU).
// This keeps up to 32 MiB of freed heap for the next feed and serves blocks
// up to 1 MiB (a feed's text, a reply) from the heap rather than a mapping
// of their own; the heap grows a megabyte at a time. Call before the first threads start.
void TuneProcessHeap();
