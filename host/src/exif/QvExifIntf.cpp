/*
 * Builds EXIF records key by key and keeps the committed ones in a process-wide list. update()
 * changes only the object's own record; commit() appends a stamped copy to the list, which one
 * mutex guards.
 */
#include "QvExifIntf.h"

#include <mutex>

namespace QvExifMgr {
namespace {

std::mutex gLock;
// Callers must hold gLock while they use the returned reference.
std::vector<ExifRecord>& committed() {
    static std::vector<ExifRecord> records;
    return records;
}

}  // namespace

// The pointer leads into this record's entries, so changing them may invalidate it; a missing key
// gives null.
const ExifValue* ExifRecord::find(const std::string& key) const {
    for (const ExifEntry& e : entries) {
        if (e.key == key) return &e.value;
    }
    return nullptr;
}

QvExifIntf::QvExifIntf(const std::string& name) { mRecord.name = name; }

QvExifIntf::~QvExifIntf() = default;

template <typename T>
int QvExifIntf::update(const std::string& key, const T& value) {
    for (ExifEntry& e : mRecord.entries) {
        if (e.key == key) {
            // Overwriting keeps one entry per key, in its first position.
            e.value = value;
            return 0;
        }
    }
    mRecord.entries.push_back({key, ExifValue(value)});
    return 0;
}

// The template body lives in this file, so only the types instantiated here can be linked from
// elsewhere.
template int QvExifIntf::update<int>(const std::string&, const int&);
template int QvExifIntf::update<std::string>(const std::string&, const std::string&);

int QvExifIntf::commit(long timeStamp) {
    // Copying leaves mRecord usable: commit(5), an update and commit(9) give two separate records.
    ExifRecord record = mRecord;
    record.timeStamp = timeStamp;
    std::lock_guard<std::mutex> guard(gLock);
    committed().push_back(std::move(record));
    return 0;
}

std::vector<ExifRecord> committedRecords() {
    std::lock_guard<std::mutex> guard(gLock);
    return committed();
}

size_t committedCount() {
    std::lock_guard<std::mutex> guard(gLock);
    return committed().size();
}

void clearCommittedRecords() {
    std::lock_guard<std::mutex> guard(gLock);
    committed().clear();
}

}  // namespace QvExifMgr
