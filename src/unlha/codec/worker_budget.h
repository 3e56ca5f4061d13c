// The compressing threads of every member that this process packs at once share the cores:
// a program that packs several files side by side (each call asking for one thread per core)
// would otherwise start the square of the cores, each holding its segments in memory.
#pragma once

namespace unlha::lh {

// Takes a worker slot. A member's first worker is always granted, so that every member moves
// on; another only while fewer than `limit` workers run in the process.
bool takeWorkerSlot(bool first, unsigned limit);
void giveWorkerSlot();
// Workers holding a slot now.
unsigned workerSlotsTaken();

} // namespace unlha::lh
