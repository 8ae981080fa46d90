#ifndef PLONAVIR_DIARYSCHEMA_H
#define PLONAVIR_DIARYSCHEMA_H

#include <QString>
#include <QStringList>

// What makes a diary file: its name in the diary folder and its tables.

// The file the window opens in its folder, plonavir-newdb makes and
// plonavir-export reads unless told otherwise.
inline QString diaryFileName()
{
    return QStringLiteral("table.db");
}

// The statements of a schema script (data/schema.sql), in order: comment
// lines left out, each statement ending with a ';' at the end of a line.
QStringList schemaStatements(const QString &script);

#endif
