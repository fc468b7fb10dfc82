# cmake -DIN=text -DOUT=text -P windows-text.cmake: copies a UTF-8 text with a byte-order mark
# and CR LF line ends, as Windows' Notepad reads it.
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 bom)
file(WRITE ${OUT} "${bom}${text}")
