-- Dimension values stored with two of the host's calculations. A host
-- usually keeps this table in its calculations database; the sample keeps
-- it in the archive so one connection serves all. TIPOCALCOLO is the
-- category the calculation was made in.
--
-- Stored values reach dimensions of type 0 and dimensions without a
-- formula; a type 1 dimension is always recalculated and never takes one.
-- A stored text (VALORES) is written in place of the number.
INSERT INTO QUOTE (IDCALCOLO, TIPOCALCOLO, IDQUOTEDIS, VALORE, VALORES) VALUES
    -- Calculation 1001, a coil: a pack deeper than its rows' standard, and
    -- the connections named by their thread rather than by a number.
    (1001, 1, 105, 175, NULL),
    (1001, 1, 108, 0, 'DN 40'),
    -- Calculation 2001, a section: a taller base frame and the connection
    -- size as text. The length row is not taken: 301 is of type 1.
    (2001, 2, 305, 120, NULL),
    (2001, 2, 301, 1800, NULL),
    (2001, 2, 311, 0, 'DN 65'),
    (2001, 2, 315, 0, 'DN 65');
