// Threads whose owner had to go on without them: a download worker that
// missed its engine's end, a name lookup its download stopped waiting for.
// The keeper joins each once it has ended (when the next one comes) and the
// rest at the program's end, so no thread is ever left detached.
#pragma once

#include <functional>
#include <thread>

// Takes the thread; ended tells (from any thread) whether it has finished
// its work and is about to return.
void KeepThreadUntilItEnds(std::thread thread, std::function<bool()> ended);
