# The end-to-end tests make legacy .doc/.xls files with LibreOffice, open every output in it,
# and lock output folders with chattr.
qv_ensure_packages libreoffice-writer-nogui libreoffice-calc-nogui e2fsprogs
