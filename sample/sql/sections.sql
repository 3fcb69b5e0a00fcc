-- The sample archive, category 2: air-handling-unit coil sections, used in
-- section mode (m_nModo not 1).
--
-- Bitmaps live in SEZIONI/. Two kinds of names:
--
-- * Names with dashes (drawings 10 to 14) take the options record's flags as
--   suffixes before their last part, in a fixed order: -BA top edge, -BI
--   intermediate pan, -BOX, -BAC flat pan, -BACINCL inclined pan, -SEP
--   separator, -EST external plates, -1CIRC, -BCA channel. A flat pan with a
--   channel on drawing 10 is SEZ-BAT-BAC-BCA-A1.bmp. A name ending in -A2
--   falls back to the same name ending in -A1 when its own is missing; a
--   -BCA name falls back to the name without it.
-- * Names without a dash (drawings 20 and 21) take the variant code: the
--   arrangement (A2, A5, A6; A1 adds nothing), then EST for external plates,
--   then FL1 for welded or FL2 for threaded flanges, before the extension.
--   Code 42 (arrangement 2 + 10 plates + 30 welded flanges) is
--   SEZATTA2ESTFL1.bmp.
--
-- The geometry rules of the coil names apply to dashed names as well, so
-- these drawings are meant for a geometry with CircuitiPA 0 or 1.
--
-- Host measures the dimensions ask for ([ID VALORE]):
--   102  finned height of the section's coil, mm
--   105  depth of the section's coil, mm
--   201  section length, mm
--   202  section height with its base frame, mm
--   205  weight of the section, kg
--   206  number of circuits of the coil

INSERT INTO CATEGORIA (IDCATEGORIA, DESCRIZIONE, PATH) VALUES (2, 'Sezioni', 'SEZIONI/');

-- The first drawing marked STANDARD is the category's standard drawing, so
-- 10 comes first. The separator drawing 11 is a standard drawing too: the
-- dialog finds the separator variant of an option among its standard
-- drawings. Drawing 13 is the one with a top edge (BORDOALTO) of option 1.
-- Drawing 21 is listed under no option: it is what drawing 20 becomes for a
-- configured coil (OPZIONI COSTRUTTIVE PER DISEGNO below).
INSERT INTO [ARCHIVIO DISEGNI]
    (IDIMG, IDCATEGORIA, DESCR, NOMEFILE, NOMEFILEATTACCHI, IDCLIENTE, STANDARD, BORDOALTO, [ORDER], OFFSETX, OFFSETY, SIZEX)
VALUES
    (10, 2, 'Sezione batteria', 'SEZ-BAT-A1.bmp', NULL, NULL, -1, 0, 1, 0, 0, 980),
    (11, 2, 'Sezione batteria con separatore di gocce', 'SEZSEP-BAT-A1.bmp', NULL, NULL, -1, 0, 2, 0, 0, 980),
    (12, 2, 'Sezione batteria con piastre esterne', 'SEZ-BAT-EST-A1.bmp', NULL, NULL, 0, 0, 3, 0, 0, 980),
    (13, 2, 'Sezione batteria, bacinella a bordo alto', 'SEZBA-BAT-A1.bmp', NULL, NULL, 0, -1, 4, 0, 0, 980),
    (14, 2, 'Sezione batteria, attacchi sul lato opposto', 'SEZ-BAT-A2.bmp', 'SEZ-BAT-A2.pdf', 7, 0, 0, 5, 0, 0, 980),
    (20, 2, 'Attacchi', 'SEZATT.bmp', NULL, NULL, -1, 0, 6, 0, 0, 980),
    (21, 2, 'Attacchi della batteria configurata', 'SEZATT.bmp', NULL, NULL, 0, 0, 7, 0, 0, 980);

INSERT INTO OPZIONI (IDOPZIONE, DESCRIZIONE, [ORDER]) VALUES
    (1, 'Batteria', 1),
    (2, 'Attacchi', 2);

INSERT INTO [OPZIONI PER DISEGNO] (IDIMG, IDOPZIONE) VALUES
    (10, 1), (11, 1), (12, 1), (13, 1), (14, 1),
    (20, 2);

-- Construction variants. With a geometry, the component replaces drawing
-- IDIMG1CIRC by IDIMG and sets the options' external plates from
-- PIASTREEST. Drawings 11 and 12 are their own variants: 11 marks the
-- separator the dialog searches for, 12 brings the external plates (its
-- stored name carries -EST as well). Drawing 20 becomes 21.
INSERT INTO [OPZIONI COSTRUTTIVE PER DISEGNO] (IDIMG, IDIMG1CIRC, CIRCUITO1, SFIATI, PIASTREEST, SEPARATORE) VALUES
    (11, 11, 0, 0, 0, -1),
    (12, 12, 0, 0, 1, 0),
    (21, 20, 0, 0, 0, 0);

-- The dimensions, each defined once. A condition (COND, infix) hides the
-- dimension when it is 0; NC, NCOLL and CANALE stand for the coil's
-- circuits and headers and the options' channel flag. Two definitions
-- with opposite conditions at one place give a value that depends on the
-- configuration.
--
-- IN_3 in a formula is the third dimension of the drawing's list: every
-- drawing that uses 306 lists the finned height 303 third.
INSERT INTO [QUOTE DISEGNO] (IDQUOTEDIS, DESCRIZIONE, FORMULA, COND, [TIPO QUOTA], [ID VALORE], [VALORE STD]) VALUES
    (301, 'Lunghezza sezione', NULL, NULL, 1, 201, 1600),
    (302, 'Altezza sezione', NULL, NULL, 1, 202, 1100),
    (303, 'Altezza alettata batteria', NULL, NULL, 1, 102, 800),
    (304, 'Profondità batteria', NULL, NULL, 1, 105, 150),
    (305, 'Altezza basamento', NULL, NULL, 0, 0, 100),
    (306, 'Interasse attacchi', 'IN_3 60 -', NULL, 1, 0, 0),
    (307, 'Profondità canale di scarico', NULL, 'CANALE', 0, 0, 60),
    (308, 'Distanza batteria - separatore', NULL, NULL, 0, 0, 150),
    (309, 'Profondità separatore', NULL, NULL, 0, 0, 100),
    (310, 'Altezza bordo bacinella', NULL, NULL, 0, 0, 120),
    -- Two headers carry the whole flow; with more, each connection is smaller.
    (311, 'Attacchi DN, due collettori', NULL, 'NCOLL<3', 0, 0, 50),
    (312, 'Attacchi DN, più collettori', NULL, 'NCOLL>2', 0, 0, 40),
    -- The number of circuits is written only when there is more than one.
    (313, 'Numero circuiti', NULL, 'NC>1', 1, 206, 0),
    (314, 'Peso', NULL, NULL, 1, 205, 0),
    (315, 'Attacchi DN', NULL, NULL, 0, 0, 50);

-- Where each drawing shows its dimensions, in list order. Drawings 10 to 14
-- share one layout; the channel depth 307 is shown on the pictures with a
-- channel (-BCA), which exist for drawing 10 and its plates variant 12.
-- Drawings 20 and 21 keep the coil's depth below it, clear of connections
-- that leave through the roof, and write the rest in the title block.
INSERT INTO [POSIZIONI QUOTE] (IDQUOTA, IDIMG, IDQUOTEDIS, ORIENTAMENTO, [POS X], [POS Y], [ORDER]) VALUES
    (1001, 10, 301, 0, 415, 543, 1),
    (1002, 10, 302, 1, 803, 315, 2),
    (1003, 10, 303, 1, 273, 280, 3),
    (1004, 10, 304, 0, 369, 63, 4),
    (1005, 10, 305, 1, 103, 446, 5),
    (1006, 10, 306, 1, 453, 267, 6),
    (1007, 10, 307, 1, 483, 413, 7),

    (1101, 11, 301, 0, 415, 543, 1),
    (1102, 11, 302, 1, 803, 315, 2),
    (1103, 11, 303, 1, 273, 280, 3),
    (1104, 11, 304, 0, 369, 63, 4),
    (1105, 11, 305, 1, 103, 446, 5),
    (1106, 11, 306, 1, 453, 267, 6),
    (1107, 11, 308, 0, 454, 63, 7),
    (1108, 11, 309, 0, 519, 63, 8),

    (1201, 12, 301, 0, 415, 543, 1),
    (1202, 12, 302, 1, 803, 315, 2),
    (1203, 12, 303, 1, 273, 280, 3),
    (1204, 12, 304, 0, 369, 63, 4),
    (1205, 12, 305, 1, 103, 446, 5),
    (1206, 12, 306, 1, 453, 267, 6),
    (1207, 12, 307, 1, 483, 413, 7),

    (1301, 13, 301, 0, 415, 543, 1),
    (1302, 13, 302, 1, 803, 315, 2),
    (1303, 13, 303, 1, 273, 280, 3),
    (1304, 13, 304, 0, 369, 63, 4),
    (1305, 13, 305, 1, 103, 446, 5),
    (1306, 13, 306, 1, 453, 267, 6),
    (1307, 13, 310, 1, 473, 406, 7),

    (1401, 14, 301, 0, 415, 543, 1),
    (1402, 14, 302, 1, 803, 315, 2),
    (1403, 14, 303, 1, 273, 280, 3),
    (1404, 14, 304, 0, 369, 63, 4),
    (1405, 14, 305, 1, 103, 446, 5),
    (1406, 14, 306, 1, 453, 267, 6),

    (2001, 20, 301, 0, 415, 543, 1),
    (2002, 20, 302, 1, 803, 315, 2),
    (2003, 20, 303, 1, 273, 280, 3),
    (2004, 20, 304, 0, 369, 508, 4),
    (2005, 20, 305, 1, 103, 446, 5),
    (2006, 20, 315, 0, 810, 557, 6),
    (2007, 20, 314, 0, 810, 609, 7),

    (2101, 21, 301, 0, 415, 543, 1),
    (2102, 21, 302, 1, 803, 315, 2),
    (2103, 21, 303, 1, 273, 280, 3),
    (2104, 21, 304, 0, 369, 508, 4),
    (2105, 21, 305, 1, 103, 446, 5),
    (2106, 21, 311, 0, 810, 557, 6),
    (2107, 21, 312, 0, 810, 557, 7),
    (2108, 21, 313, 0, 810, 583, 8),
    (2109, 21, 314, 0, 810, 609, 9);
