// The host's EXIF record interface as the plug-ins use it: a named record
// that collects key/value pairs and is committed with a time stamp.
//
// This host keeps every committed record in a process-wide list (in commit
// order), which tests and qvhost read back. Records that are never committed
// leave nothing behind. Commits may come from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#define QV_EXIF_API __attribute__((visibility("default")))

namespace QvExifMgr {

using ExifValue = std::variant<int, std::string>;

struct ExifEntry {
    std::string key;
    ExifValue value;
};

struct ExifRecord {
    std::string name;
    std::vector<ExifEntry> entries;  // in the order the keys were first written
    long timeStamp = 0;

    // Null when the key was never written.
    const ExifValue* find(const std::string& key) const;
};

class QV_EXIF_API QvExifIntf {
public:
    explicit QvExifIntf(const std::string& name);
    ~QvExifIntf();
    QvExifIntf(const QvExifIntf&) = delete;
    QvExifIntf& operator=(const QvExifIntf&) = delete;

    // Defined for int and std::string. A key written again keeps its place
    // and takes the new value. Answers 0.
    template <typename T>
    int update(const std::string& key, const T& value);

    // Adds the record, as it is now, to the committed list. Answers 0.
    int commit(long timeStamp);

    const std::string& name() const { return mRecord.name; }

private:
    ExifRecord mRecord;
};

extern template int QvExifIntf::update<int>(const std::string&, const int&);
extern template int QvExifIntf::update<std::string>(const std::string&, const std::string&);

// The committed records of the process, oldest first.
QV_EXIF_API std::vector<ExifRecord> committedRecords();
QV_EXIF_API size_t committedCount();
QV_EXIF_API void clearCommittedRecords();

}  // namespace QvExifMgr
