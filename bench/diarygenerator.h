#ifndef PLONAVIR_BENCH_DIARYGENERATOR_H
#define PLONAVIR_BENCH_DIARYGENERATOR_H

#include <QString>

// Writes a diary file with the program's schema, `subjects` subjects, every
// lesson slot of the week filled and `notes` notes spread over two years
// around today. The same arguments always give the same file.
void generateDiary(const QString &path, int subjects, int notes);

#endif
