# Writes the AppStream metadata from fz1.metainfo.xml.in into FZ1_METAINFO_OUT. Given the
# address where the README and its pictures in docs/ are published (FZ1_HOMEPAGE), the
# metadata names it as the homepage and shows the window's pictures from there; without it
# there is no address to give, and the metadata carries neither.
# Included by the build, and run as a script (cmake -DFZ1_METAINFO_OUT=... -P) by the tests.
set(FZ1_METAINFO_WEB "")
if(FZ1_HOMEPAGE)
  string(REGEX REPLACE "/+$" "" home "${FZ1_HOMEPAGE}")
  string(CONCAT FZ1_METAINFO_WEB
    "  <url type=\"homepage\">${home}</url>\n"
    "  <screenshots>\n"
    "    <screenshot type=\"default\">\n"
    "      <caption>A slot zoomed in on its loop's end, with a selection and the seam view</caption>\n"
    "      <image>${home}/docs/editor.png</image>\n"
    "    </screenshot>\n"
    "    <screenshot>\n"
    "      <caption>The window with two slots filled</caption>\n"
    "      <image>${home}/docs/desktop-host.png</image>\n"
    "    </screenshot>\n"
    "  </screenshots>\n")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/fz1.metainfo.xml.in ${FZ1_METAINFO_OUT} @ONLY)
