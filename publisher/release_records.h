// A store's release records: releases/<UTC publish time as YYYYMMDDTHHMMSSZ>-<version>.sha256, each a copy of a
// list.sha256 published into it, and the objects such a list names; what a prune keeps is read from them.
#pragma once

#include <string>
#include <vector>

#include "engine/list/sha256_digest.h"

// The record's name for a list of version published at publishTime (seconds since 1970, UTC).
std::string ReleaseRecordName(long long publishTime, long long version);
// The publishing time a record's name holds; false for a name not of that form.
bool ParseReleaseRecordName(const std::string& name, long long& publishTime);

// Every object a format 3 list.sha256 names: each line's object and list.txt's own. False when the file is
// not such a list (the signature line is not checked here, only its place).
bool ListedObjects(const std::string& file, std::vector<Sha256Digest>& objects);
