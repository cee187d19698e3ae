# The end-to-end tests make a legacy .xls with LibreOffice Calc (Writer comes from
# libreoffice.sh) and lock output folders with chattr.
qv_ensure_packages libreoffice-calc-nogui e2fsprogs
