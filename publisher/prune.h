// qelmora-publish --prune: removes from a store the objects that no list still in use names, and old records.
#pragma once

#include <string>

// Keeps every object that dir/list.sha256 (the current list) or a release record published in the last
// keepSeconds names, removes every other file of an object's name below dir/objects, and removes the release
// records older than that (never one that is the current list). Reads every list before it removes anything,
// and removes nothing when one cannot be read. Reports each removal; returns the exit code: 0 pruned, 2 not.
int PruneStore(const std::string& dir, long long keepSeconds, long long now);
