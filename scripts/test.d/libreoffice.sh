# LibreOffice Writer: the independent reader of written packages, and the legacy converter.
qv_ensure_packages libreoffice-writer-nogui
