-- The texts of the drawing selection dialog in Italian and English, by the
-- description identifiers the dialog looks up.
INSERT INTO LINGUE (LINGUA, IDDESCR, DESCRIZIONE) VALUES
    ('IT', 22040, 'Categoria'),
    ('IT', 22050, 'Tipo disegno'),
    ('IT', 43000, 'Piastre esterne'),
    ('IT', 43030, 'Bordo alto'),
    ('IT', 43060, 'Separatore di gocce'),
    ('IT', 43070, 'Bacinella piana'),
    ('IT', 43080, 'Bacinella inclinata'),
    ('IT', 43100, 'Bacinella intermedia'),
    ('EN', 22040, 'Category'),
    ('EN', 22050, 'Drawing type'),
    ('EN', 43000, 'External plates'),
    ('EN', 43030, 'High edge'),
    ('EN', 43060, 'Droplet separator'),
    ('EN', 43070, 'Flat drip pan'),
    ('EN', 43080, 'Inclined drip pan'),
    ('EN', 43100, 'Intermediate drip pan');
