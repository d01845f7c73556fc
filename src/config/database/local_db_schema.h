#pragma once

#include "platform/store/database.h"

#include <QByteArray>
#include <QStringList>

namespace zarizo {

struct TableInfo;

// The nine tables of the local database, in the order they are created and
// cleared.
const std::vector<const TableInfo *> &localDbTables();

// The schema version of the file and the steps that bring older files to it.
store::Migration localDbMigration();

// Decompresses a gzip stream (zlib); throws StoreError on damaged input.
QByteArray gunzip(const QByteArray &compressed);

} // namespace zarizo
