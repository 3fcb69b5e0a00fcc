-- The sample archive, category 1: coils, used in coil mode (m_nModo 1).
--
-- Bitmaps live in BATTERIE/ below the drawings' base folder. The library
-- builds their names from NOMEFILE by counting dashes in the whole path, so
-- the base folder itself must contain no "-" (and no ".", which the section
-- category's arrangement names would receive).
--
-- Host measures the rows ask for (ID_DIMn in formulas, IDMISURASTD):
--    10  protrusion of the first header, mm (asked for by the library itself)
--    20  protrusion of the second header, mm (likewise)
--   101  finned length, mm
--   102  finned height, mm
--   103  width of one tube sheet, mm

INSERT INTO CATEGORIA (IDCATEGORIA, DESCRIZIONE, PATH) VALUES (1, 'Batterie', 'BATTERIE/');

-- Drawing 1 is the front view. Its name carries "-PA-", so the geometry's
-- CircuitiPA picks the picture: 0 or 1 circuit BAT-PA-FR-A1.bmp, 2 circuits
-- BAT-PA-2CIRC-FR-A1.bmp (DisposizioneCircuiti 2, header pairs side by side)
-- or BAT-PA-2CIRCSOVR-FR-A1.bmp (any other positive value, stacked), 3 and
-- 4 circuits BAT-PA-3CIRC-FR-A1.bmp and BAT-PA-4CIRC-FR-A1.bmp.
--
-- Drawing 2 is the header side. Its name carries "ED-STD" with four
-- characters after it, where the header count is inserted when CircuitiPA
-- is 0: NCOLL 2 BATCOLLED-STD-FR-2CIRC-A1.bmp, 4 ...-4CIRC-..., 6
-- ...-6CIRC-...; CircuitiPA 2 with DisposizioneCircuiti 0 (two circuits on
-- four headers) gives BATCOLLED-STD4COLL-FR-A1.bmp. Three headers have no
-- picture: that configuration shows "CONFIGURATION NOT AVAILABLE.bmp".
INSERT INTO [ARCHIVIO DISEGNI]
    (IDIMG, IDCATEGORIA, DESCR, NOMEFILE, NOMEFILEATTACCHI, IDCLIENTE, STANDARD, BORDOALTO, [ORDER], OFFSETX, OFFSETY, SIZEX)
VALUES
    (1, 1, 'Batteria - vista frontale', 'BAT-PA-FR-A1.bmp', 'BAT-PA-FR.pdf', NULL, -1, 0, 1, 0, 0, 980),
    (2, 1, 'Batteria - lato collettori', 'BATCOLLED-STD-FR-A1.bmp', NULL, NULL, 0, 0, 2, 0, 0, 980);

-- The parametric dimensions. For each coil the stored query keeps, per
-- IDQUOTEDIS, the matching row with the most selectors set (RANGHI,
-- PARAMETRO3, COLLETTORE = header index + 1, TIPOBATTERIA = coil kind):
-- one general row per dimension, and rows for the coils that differ. The
-- winning row gives every column, so a specific row repeats the place.
--
-- IN_n refers to the n-th dimension of the drawing's list, in [ORDER]. A
-- reference to a dimension that has a formula evaluates it on the same
-- stack and leaves its working values there, pushing the value before it
-- again: such a reference may follow one waiting value, not two ('2 IN_3 *'
-- works, '3 4 IN_3 + *' multiplies the wrong values).
--
-- Places are the top left of the value in the bitmap's pixels; a vertical
-- value (ORIENTAMENTO 1) runs upward from its place.
INSERT INTO [QUOTE PARAMETRICHE]
    (IDQUOTEPAR, IDIMG, IDQUOTEDIS, RANGHI, PARAMETRO3, COLLETTORE, TIPOBATTERIA,
     VARIABILE, IDMISURASTD, ORIENTAMENTO, POSX, POSY, DESCRIZIONE, EXPR, TYPE, EXPRSTD, VALSTD, [ORDER])
VALUES
    -- 1. Finned length A, below the pack: the host's measure.
    (101, 1, 101, NULL, NULL, NULL, NULL, 0, 101, 0, 435, 533, 'Lunghezza alettata A', NULL, 1, NULL, 1200, 1),
    -- 2. Finned height B, left of the pack.
    (102, 1, 102, NULL, NULL, NULL, NULL, 0, 102, 1, 133, 325, 'Altezza alettata B', NULL, 1, NULL, 600, 2),
    -- 3. Overall length: A and both tube sheets.
    (103, 1, 103, NULL, NULL, NULL, NULL, 0, 0, 0, 435, 573, 'Lunghezza totale', 'IN_1 ID_DIM103 2 * +', 1, NULL, NULL, 3),
    -- 4. Overall height: B and both channels; the TRQ line's channels are taller.
    (104, 1, 104, NULL, NULL, NULL, NULL, 0, 0, 1, 83, 325, 'Altezza totale', 'IN_2 50 +', 1, NULL, NULL, 4),
    (105, 1, 104, NULL, NULL, NULL, 2, 0, 0, 1, 83, 325, 'Altezza totale', 'IN_2 70 +', 1, NULL, NULL, 4),
    -- 5. Depth of the pack, in the side view, by the number of rows.
    (106, 1, 105, NULL, NULL, NULL, NULL, 0, 0, 0, 889, 503, 'Profondità pacco', NULL, 0, NULL, 100, 5),
    (107, 1, 105, 4, NULL, NULL, NULL, 0, 0, 0, 889, 503, 'Profondità pacco', NULL, 0, NULL, 140, 5),
    (108, 1, 105, 6, NULL, NULL, NULL, 0, 0, 0, 889, 503, 'Profondità pacco', NULL, 0, NULL, 190, 5),
    (109, 1, 105, 8, NULL, NULL, NULL, 0, 0, 0, 889, 503, 'Profondità pacco', NULL, 0, NULL, 240, 5),
    -- 6. and 7. The headers' protrusions beyond the tube sheet: the inlet
    -- (first) header's below, the outlet (second) header's above. Their
    -- values come from measures 10 and 20, or from DEFAULT_QUOTE and
    -- COLLETTORI when the host sets the protrusions.
    (110, 1, 106, NULL, NULL, NULL, NULL, -1, 0, 0, 704, 503, 'Sporgenza collettore ingresso', NULL, 0, NULL, NULL, 6),
    (111, 1, 107, NULL, NULL, NULL, NULL, 2, 0, 0, 719, 63, 'Sporgenza collettore uscita', NULL, 0, NULL, NULL, 7),
    -- 8. Nominal size of the connections, on the leader at the inlet, by header.
    (112, 1, 108, NULL, NULL, NULL, NULL, 0, 0, 0, 806, 475, 'Attacchi DN', NULL, 0, NULL, 40, 8),
    (113, 1, 108, NULL, NULL, 1, NULL, 0, 0, 0, 806, 475, 'Attacchi DN', NULL, 0, NULL, 25, 8),
    (114, 1, 108, NULL, NULL, 2, NULL, 0, 0, 0, 806, 475, 'Attacchi DN', NULL, 0, NULL, 32, 8),
    (115, 1, 108, NULL, NULL, 4, NULL, 0, 0, 0, 806, 475, 'Attacchi DN', NULL, 0, NULL, 50, 8),
    (116, 1, 108, NULL, NULL, 5, NULL, 0, 0, 0, 806, 475, 'Attacchi DN', NULL, 0, NULL, 65, 8),

    -- Drawing 2, the header side.
    -- 1. Overall height, straight from the finned height.
    (201, 2, 104, NULL, NULL, NULL, NULL, 0, 0, 1, 283, 325, 'Altezza totale', 'ID_DIM102 50 +', 1, NULL, NULL, 1),
    -- 2. Depth, as on drawing 1.
    (202, 2, 105, NULL, NULL, NULL, NULL, 0, 0, 0, 449, 513, 'Profondità pacco', NULL, 0, NULL, 100, 2),
    (203, 2, 105, 4, NULL, NULL, NULL, 0, 0, 0, 449, 513, 'Profondità pacco', NULL, 0, NULL, 140, 2),
    (204, 2, 105, 6, NULL, NULL, NULL, 0, 0, 0, 449, 513, 'Profondità pacco', NULL, 0, NULL, 190, 2),
    (205, 2, 105, 8, NULL, NULL, NULL, 0, 0, 0, 449, 513, 'Profondità pacco', NULL, 0, NULL, 240, 2),
    -- 3. Distance between the inlet and outlet header axes: the depth less
    -- 40 mm on either side.
    (206, 2, 109, NULL, NULL, NULL, NULL, 0, 0, 0, 449, 73, 'Interasse collettori', 'IN_2 80 -', 1, NULL, NULL, 3),
    -- 4. Header diameter, on the leader, by header (as DEXT in COLLETTORI).
    (207, 2, 110, NULL, NULL, NULL, NULL, 0, 0, 0, 596, 383, 'Diametro collettori', NULL, 0, NULL, 35, 4),
    (208, 2, 110, NULL, NULL, 1, NULL, 0, 0, 0, 596, 383, 'Diametro collettori', NULL, 0, NULL, 28, 4),
    (209, 2, 110, NULL, NULL, 3, NULL, 0, 0, 0, 596, 383, 'Diametro collettori', NULL, 0, NULL, 42, 4),
    (210, 2, 110, NULL, NULL, 4, NULL, 0, 0, 0, 596, 383, 'Diametro collettori', NULL, 0, NULL, 54, 4),
    (211, 2, 110, NULL, NULL, 5, NULL, 0, 0, 0, 596, 383, 'Diametro collettori', NULL, 0, NULL, 76.1, 4);

-- Default protrusions of the first header of drawing 1 (dimension 106), by
-- header index, rows, material 1 and coil type 1; the second header takes
-- its own index's row. Where there is no row the protrusion follows from
-- the header's outside diameter: 10 * round((DEXT + 110) / 10), halves
-- down.
INSERT INTO DEFAULT_QUOTE (IDQUOTEDIS, COLLETTORE, RANGHI, MATERIALE, TIPOBATTERIA, VALORE) VALUES
    (106, 0, 2, 1, 1, 120),
    (106, 0, 4, 1, 1, 130),
    (106, 1, 4, 1, 1, 140),
    (106, 1, 6, 1, 1, 150),
    (106, 2, 8, 1, 1, 187.5);

-- Header outside diameters: IDVALORE is the header index + 1. Only maker
-- (DITTA) 1 and header kind (TIPOCOLL) 1 are read; maker 2's row is never.
INSERT INTO COLLETTORI (IDVALORE, TIPOMAT, TIPOCOLL, DITTA, DEXT) VALUES
    (1, 1, 1, 1, 28),
    (2, 1, 1, 1, 35),
    (3, 1, 1, 1, 42),
    (4, 1, 1, 1, 54),
    (5, 1, 1, 1, 76.1),
    (2, 1, 1, 2, 36);
