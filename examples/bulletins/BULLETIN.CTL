; The bulletins the reader offers: a key from 1 to 9 = its title.
; Bulletin n is the display file BULLn (.AVT, .ANS or .ASC).
1 = News from the sysop
2 = The rules of this board
