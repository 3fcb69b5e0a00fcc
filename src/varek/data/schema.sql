-- The drawing archive: every table, column, index and stored query the
-- library reads. `varek archive init FILE` creates an empty archive from this
-- text; `varek archive load FILE DATA.sql...` fills it.
--
-- Column types are a contract. The library reads each value through the
-- variant member its column's declared type selects, without conversion, so
-- a column declared with the wrong type reads as 0 or as no text:
--
--   declared type (any case; its first word)      variant
--   SHORT, SMALLINT, INTEGER2                     16-bit integer (VT_I2)
--   LONG, INT, INTEGER, COUNTER, AUTOINCREMENT    32-bit integer (VT_I4)
--   DOUBLE, REAL, FLOAT, NUMERIC, DECIMAL         double (VT_R8)
--   TEXT, MEMO, CHAR(n), VARCHAR(n)               text (VT_BSTR)
--   YESNO, BOOLEAN, BIT                           boolean (VT_BOOL)
--   BYTE                                          8-bit unsigned (VT_UI1)
--   SINGLE                                        single (VT_R4)
--   CURRENCY                                      currency (VT_CY)
--   DATETIME                                      date (VT_DATE)
--   GUID, BINARY(n), LONGBINARY                   bytes (VT_ARRAY | VT_UI1)
--
-- Archives imported from Access keep the Jet type as the first word and
-- add the word SQLite takes its affinity from where needed: MEMO TEXT,
-- CURRENCY REAL, SINGLE REAL, DATETIME REAL.
--
-- A column without a declared type (an expression in a query), or with a
-- type not listed here, takes its value's storage class: integer as VT_I4,
-- real as VT_R8, text as VT_BSTR. A declared type that is an SQL keyword
-- stands in brackets: [AUTOINCREMENT].
-- NULL is VT_NULL in every column and reads as 0 or as no text.
--
-- Yes/No columns store true as -1 and false as 0: the statements compare
-- them with -1, so the CHECK constraints refuse a 1 at load time.
--
-- Texts are declared TEXT here. MEMO reads as text too, but SQLite gives a
-- MEMO column numeric affinity and stores number-like text as a number, so
-- '007' would read back as '7'.
--
-- Names with blanks stand in square brackets, as the library's statements
-- write them.

-- Product categories. The second column is the name shown in the category
-- list; PATH is the category's bitmap folder below the drawings' base
-- folder, with its trailing separator ('CAT1/').
CREATE TABLE CATEGORIA (
    IDCATEGORIA LONG NOT NULL PRIMARY KEY,
    DESCRIZIONE TEXT NOT NULL,
    PATH TEXT NOT NULL DEFAULT ''
);

-- One row per drawing bitmap. NOMEFILE is the bitmap's file name in the
-- category's folder; the variants of a drawing (circuits, headers, pans,
-- plates, flanges) are further files whose names the library derives from
-- it. IDCLIENTE 0 or NULL: the drawing belongs to no customer. STANDARD
-- marks the category's standard drawing: the first marked row of the
-- category is taken when no drawing is asked for, and the selection
-- dialog's searches narrow the marked rows by option, separator and top
-- edge, so a category may mark one per such combination. BORDOALTO marks a
-- drawing with a top edge. [ORDER] orders the dialog's drawing list;
-- OFFSETX, OFFSETY and SIZEX place the drawing when the host gives no
-- rectangle.
CREATE TABLE [ARCHIVIO DISEGNI] (
    IDIMG LONG NOT NULL PRIMARY KEY,
    IDCATEGORIA LONG NOT NULL REFERENCES CATEGORIA (IDCATEGORIA),
    DESCR TEXT NOT NULL,
    NOMEFILE TEXT NOT NULL,
    NOMEFILEATTACCHI TEXT,
    IDCLIENTE LONG,
    STANDARD YESNO NOT NULL DEFAULT 0 CHECK (STANDARD IN (0, -1)),
    BORDOALTO YESNO NOT NULL DEFAULT 0 CHECK (BORDOALTO IN (0, -1)),
    [ORDER] LONG NOT NULL DEFAULT 0,
    OFFSETX LONG NOT NULL DEFAULT 0,
    OFFSETY LONG NOT NULL DEFAULT 0,
    SIZEX LONG NOT NULL DEFAULT 0
);
CREATE INDEX [ARCHIVIO DISEGNI_IDCATEGORIA] ON [ARCHIVIO DISEGNI] (IDCATEGORIA);

-- The drawing options (the option list of the dialog), and which drawing
-- offers which option.
CREATE TABLE OPZIONI (
    IDOPZIONE LONG NOT NULL PRIMARY KEY,
    DESCRIZIONE TEXT NOT NULL,
    [ORDER] LONG NOT NULL DEFAULT 0
);

CREATE TABLE [OPZIONI PER DISEGNO] (
    IDIMG LONG NOT NULL REFERENCES [ARCHIVIO DISEGNI] (IDIMG),
    IDOPZIONE LONG NOT NULL REFERENCES OPZIONI (IDOPZIONE),
    PRIMARY KEY (IDIMG, IDOPZIONE)
);
CREATE INDEX [OPZIONI PER DISEGNO_IDOPZIONE] ON [OPZIONI PER DISEGNO] (IDOPZIONE);

-- Construction variants: the drawing IDIMG is the variant of drawing
-- IDIMG1CIRC that has the construction options of this row. PIASTREEST is
-- read as a 16-bit integer, nonzero for external plates.
CREATE TABLE [OPZIONI COSTRUTTIVE PER DISEGNO] (
    IDIMG LONG NOT NULL PRIMARY KEY REFERENCES [ARCHIVIO DISEGNI] (IDIMG),
    IDIMG1CIRC LONG NOT NULL REFERENCES [ARCHIVIO DISEGNI] (IDIMG),
    CIRCUITO1 YESNO NOT NULL DEFAULT 0 CHECK (CIRCUITO1 IN (0, -1)),
    SFIATI YESNO NOT NULL DEFAULT 0 CHECK (SFIATI IN (0, -1)),
    PIASTREEST SHORT NOT NULL DEFAULT 0,
    SEPARATORE YESNO NOT NULL DEFAULT 0 CHECK (SEPARATORE IN (0, -1))
);
CREATE INDEX [OPZIONI COSTRUTTIVE PER DISEGNO_IDIMG1CIRC]
    ON [OPZIONI COSTRUTTIVE PER DISEGNO] (IDIMG1CIRC);

-- Dimensions of section drawings, in two tables so that a dimension drawn
-- on many drawings is defined once. [QUOTE DISEGNO] defines the dimension
-- IDQUOTEDIS (the identifier stored values and default values refer to):
-- its postfix value formula, its display condition (infix; NULL or a single
-- character: always shown), its calculation type, the host measure it takes
-- its value from ([ID VALORE], 0 for none) and its standard value.
-- [POSIZIONI QUOTE] places a dimension on one drawing; IDQUOTA identifies
-- the placement, [ORDER] orders the drawing's list.
CREATE TABLE [QUOTE DISEGNO] (
    IDQUOTEDIS LONG NOT NULL PRIMARY KEY,
    DESCRIZIONE TEXT,
    FORMULA TEXT,
    COND TEXT,
    [TIPO QUOTA] SHORT NOT NULL DEFAULT 0,
    [ID VALORE] LONG NOT NULL DEFAULT 0,
    [VALORE STD] DOUBLE NOT NULL DEFAULT 0
);

CREATE TABLE [POSIZIONI QUOTE] (
    IDQUOTA LONG NOT NULL PRIMARY KEY,
    IDIMG LONG NOT NULL REFERENCES [ARCHIVIO DISEGNI] (IDIMG),
    IDQUOTEDIS LONG NOT NULL REFERENCES [QUOTE DISEGNO] (IDQUOTEDIS),
    ORIENTAMENTO SHORT NOT NULL DEFAULT 0,
    [POS X] SHORT NOT NULL DEFAULT 0,
    [POS Y] SHORT NOT NULL DEFAULT 0,
    [ORDER] LONG NOT NULL DEFAULT 0
);
CREATE INDEX [POSIZIONI QUOTE_IDIMG] ON [POSIZIONI QUOTE] (IDIMG);

-- Parametric dimensions of coil drawings. A row defines dimension
-- IDQUOTEDIS of drawing IDIMG for the coils its four selectors match:
-- RANGHI (rows), PARAMETRO3 (the geometry's third dimension parameter),
-- COLLETTORE (header index + 1) and TIPOBATTERIA (coil kind: 1, 2 for the
-- TRQ line, 3). A NULL selector matches every coil, so a maintainer writes
-- one general row per dimension and adds rows only where a dimension
-- differs; of the rows that match a coil, the one with the most selectors
-- set wins (the lowest IDQUOTEPAR among equals). A dimension therefore
-- appears once per drawing and coil.
-- VARIABILE: 0 standard value from VALSTD, -1 first header protrusion,
-- 2 second header protrusion. IDMISURASTD: host measure giving the value,
-- 0 for none. EXPR, EXPRSTD, EXPRMIN, EXPRMAX: postfix formulas.
-- POSXP, POSYP: the value's second place on the bitmap.
CREATE TABLE [QUOTE PARAMETRICHE] (
    IDQUOTEPAR LONG NOT NULL PRIMARY KEY,
    IDIMG LONG NOT NULL REFERENCES [ARCHIVIO DISEGNI] (IDIMG),
    IDQUOTEDIS LONG NOT NULL,
    RANGHI LONG,
    PARAMETRO3 LONG,
    COLLETTORE LONG,
    TIPOBATTERIA LONG,
    VARIABILE LONG NOT NULL DEFAULT 0,
    IDMISURASTD LONG NOT NULL DEFAULT 0,
    MAX LONG NOT NULL DEFAULT 0,
    MIN LONG NOT NULL DEFAULT 0,
    ORIENTAMENTO SHORT NOT NULL DEFAULT 0,
    POSX SHORT NOT NULL DEFAULT 0,
    POSY SHORT NOT NULL DEFAULT 0,
    POSXP SHORT NOT NULL DEFAULT 0,
    POSYP SHORT NOT NULL DEFAULT 0,
    DESCRIZIONE TEXT,
    EXPR TEXT,
    TYPE SHORT NOT NULL DEFAULT 0,
    EXPRMIN TEXT,
    EXPRMAX TEXT,
    EXPRSTD TEXT,
    VALSTD DOUBLE,
    [ORDER] LONG NOT NULL DEFAULT 0
);
CREATE INDEX [QUOTE PARAMETRICHE_IDIMG] ON [QUOTE PARAMETRICHE] (IDIMG);

-- Default header protrusions by dimension, header index, rows, material
-- and coil type.
CREATE TABLE DEFAULT_QUOTE (
    IDQUOTEDIS LONG NOT NULL,
    COLLETTORE LONG NOT NULL,
    RANGHI LONG NOT NULL,
    MATERIALE LONG NOT NULL,
    TIPOBATTERIA LONG NOT NULL,
    VALORE DOUBLE NOT NULL,
    PRIMARY KEY (IDQUOTEDIS, COLLETTORE, RANGHI, MATERIALE, TIPOBATTERIA)
);

-- The header table: outside diameter DEXT of header IDVALORE (index + 1)
-- by material, header kind and maker. Hosts usually read it from a
-- database of their own; the table is here so one archive can serve all.
CREATE TABLE COLLETTORI (
    IDVALORE LONG NOT NULL,
    TIPOMAT LONG NOT NULL,
    TIPOCOLL LONG NOT NULL,
    DITTA LONG NOT NULL,
    DEXT DOUBLE,
    PRIMARY KEY (IDVALORE, TIPOMAT, TIPOCOLL, DITTA)
);

-- Dimension values stored with the host's calculations (usually the
-- host's calculations database): TIPOCALCOLO is the category, VALORES a
-- text drawn instead of the value when not empty.
CREATE TABLE QUOTE (
    IDCALCOLO LONG NOT NULL,
    TIPOCALCOLO LONG NOT NULL,
    IDQUOTEDIS LONG NOT NULL,
    VALORE DOUBLE,
    VALORES TEXT,
    PRIMARY KEY (IDCALCOLO, TIPOCALCOLO, IDQUOTEDIS)
);

-- Texts in the user's language: one row per language code (LINGUA, such as
-- 'IT' or 'EN') and description identifier. The language object selects
-- its language's rows and seeks on the index LINGUE_IDDESCR.
CREATE TABLE LINGUE (
    LINGUA TEXT NOT NULL,
    IDDESCR LONG NOT NULL,
    DESCRIZIONE TEXT,
    PRIMARY KEY (LINGUA, IDDESCR)
);
CREATE INDEX LINGUE_IDDESCR ON LINGUE (IDDESCR);

-- Stored queries, called by name. SQL takes its arguments as ?1 ... ?N, in
-- the order the library passes them; they are always bound, never joined
-- into the text.
CREATE TABLE STORED_QUERIES (
    NAME TEXT NOT NULL PRIMARY KEY,
    SQL TEXT NOT NULL
);

-- The dimension list of section drawing ?1.
INSERT INTO STORED_QUERIES (NAME, SQL) VALUES ('QUOTE PER DISEGNO',
'SELECT D.[VALORE STD], D.[ID VALORE], P.IDQUOTEDIS, P.ORIENTAMENTO,
        P.[POS X], P.[POS Y], D.FORMULA, D.[TIPO QUOTA], P.IDQUOTA, D.COND
   FROM [POSIZIONI QUOTE] AS P
        INNER JOIN [QUOTE DISEGNO] AS D ON D.IDQUOTEDIS = P.IDQUOTEDIS
  WHERE P.IDIMG = ?1
  ORDER BY P.[ORDER], P.IDQUOTA');

-- The parametric dimensions of coil drawing ?1 for rows ?2, third
-- parameter ?3, header index + 1 ?4 and coil kind ?5: per dimension the
-- matching row with the most selectors set.
INSERT INTO STORED_QUERIES (NAME, SQL) VALUES ('qry_FillDisegnoQuoteInfo-III',
'SELECT VARIABILE, IDMISURASTD, IDQUOTEDIS, MAX, MIN, ORIENTAMENTO,
        POSX, POSY, POSXP, POSYP, DESCRIZIONE, EXPR, TYPE,
        EXPRMIN, EXPRMAX, EXPRSTD, VALSTD
   FROM (SELECT Q.*,
                ROW_NUMBER() OVER (PARTITION BY Q.IDQUOTEDIS
                                   ORDER BY (Q.RANGHI IS NOT NULL) + (Q.PARAMETRO3 IS NOT NULL)
                                            + (Q.COLLETTORE IS NOT NULL) + (Q.TIPOBATTERIA IS NOT NULL) DESC,
                                            Q.IDQUOTEPAR) AS RANGO
           FROM [QUOTE PARAMETRICHE] AS Q
          WHERE Q.IDIMG = ?1
            AND (Q.RANGHI IS NULL OR Q.RANGHI = ?2)
            AND (Q.PARAMETRO3 IS NULL OR Q.PARAMETRO3 = ?3)
            AND (Q.COLLETTORE IS NULL OR Q.COLLETTORE = ?4)
            AND (Q.TIPOBATTERIA IS NULL OR Q.TIPOBATTERIA = ?5))
  WHERE RANGO = 1
  ORDER BY [ORDER], IDQUOTEPAR');

-- The options offered in category ?1: those of its drawings, so the list
-- needs no table of its own and never names an option no drawing has.
INSERT INTO STORED_QUERIES (NAME, SQL) VALUES ('OPZIONI PER CATEGORIA',
'SELECT O.IDOPZIONE, O.DESCRIZIONE
   FROM OPZIONI AS O
  WHERE O.IDOPZIONE IN (SELECT P.IDOPZIONE
                          FROM [OPZIONI PER DISEGNO] AS P
                               INNER JOIN [ARCHIVIO DISEGNI] AS A ON A.IDIMG = P.IDIMG
                         WHERE A.IDCATEGORIA = ?1)
  ORDER BY O.[ORDER], O.IDOPZIONE');
