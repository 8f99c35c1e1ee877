; VELK.CTL - the settings of the Velk door
;
; Keep this file in the directory that holds the velk program itself.
; One setting a line: KEY = value. Case does not matter for the keys.
; Everything from a semicolon to the end of the line is a comment, so a
; value can never hold a semicolon. A key given twice keeps the later value.
; An unknown key or a line without "=" stops the door with a message that
; names the line, so a typing error shows at once.

; The name of your BBS: shown on the menu's quit line and on the way back.
; Velk does not run without it.
SYSNAME = Velk Demo BBS

; The partitions of menu entries A to J (DRIVE_1 to DRIVE_10).
; The value is a drive letter from C to Z, in capitals; it is also the label
; the menu shows. Drive letters are directories of this machine, given by
; the environment variable VELK_DRIVES, for instance
;     VELK_DRIVES=C=/,D=/srv/files
; (C is the root file system when VELK_DRIVES is not set.) A letter that is
; not a drive shows 0 KB. Any other value (a lower-case "c", "C:") is a
; label only: the entry shows nothing when chosen, and the BBS log says so.
; "*" offers an entry that is not available yet; the caller is told so.
; An entry left out shows an empty line on the menu and does nothing.
DRIVE_1 = C
DRIVE_2 = D
DRIVE_3 = *

; NOPAGE = YES (or yes) switches the page request off. Any other value, or
; no NOPAGE line at all, lets callers page you.
;NOPAGE = YES

; NO_DRIVES is accepted, so older files keep working; Velk does not use it.
;NO_DRIVES = 10
