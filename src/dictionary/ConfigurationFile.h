#pragma once
#include "Records.h"

#include <QString>

namespace tbx {

// The configuration file as it is delivered with the program: one record with the preferences a
// new user starts with.
class ConfigurationFile
{
public:
    enum Outcome { Written, AlreadyThere, Failed };

    static ConfigurationFile::Outcome deliver(const QString& folder, QString* error = nullptr);
    // Writes the file with the given record (tests use other records and passwords).
    static bool write(const QString& folder, const ConfigRecord& record, const QString& password, QString* error);
    static bool writeEmpty(const QString& folder, const QString& password, QString* error);
    static ConfigRecord deliveredRecord();
};

} // namespace tbx
