-- The diary file of Плонавир: the week, the subjects and the notes.
-- The program itself never creates tables; plonavir-newdb runs this file.

CREATE TABLE timetable (
    id INTEGER PRIMARY KEY,
    weekday TEXT,
    less_1 INTEGER,
    less_2 INTEGER,
    less_3 INTEGER,
    less_4 INTEGER,
    less_5 INTEGER,
    less_6 INTEGER,
    less_7 INTEGER,
    less_8 INTEGER
);

CREATE TABLE lessons (
    id INTEGER PRIMARY KEY,
    name TEXT
);

CREATE TABLE notes (
    id INTEGER PRIMARY KEY,
    date TEXT,
    day INTEGER,
    note TEXT
);

INSERT INTO timetable (id, weekday) VALUES (1, 'Понедельник');
INSERT INTO timetable (id, weekday) VALUES (2, 'Вторник');
INSERT INTO timetable (id, weekday) VALUES (3, 'Среда');
INSERT INTO timetable (id, weekday) VALUES (4, 'Четверг');
INSERT INTO timetable (id, weekday) VALUES (5, 'Пятница');
INSERT INTO timetable (id, weekday) VALUES (6, 'Суббота');
