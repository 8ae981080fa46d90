/*
 * Splits a schema script into statements line by line: comment lines are dropped, and text gathers
 * until a line ends with ';'; unterminated trailing text is dropped.
 */
#include "diaryschema.h"

QStringList schemaStatements(const QString &script)
{
    QStringList statements;
    QString current;
    for (const QString &line : script.split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QLatin1String("--")))
            continue;
        current += line + QLatin1Char('\n');
        if (line.trimmed().endsWith(QLatin1Char(';'))) {
            statements.append(current.trimmed());
            current.clear();
        }
    }
    return statements;
}
