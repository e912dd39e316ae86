# The skin's images: file name, drawing in images-src/, pixel size and the colours of the state.
# Every drawing takes its colours as "@KEY@" placeholders, so one drawing gives all states of a
# button and the palette below is the single place where the skin's colours are chosen.

set(ORVX_SKIN_IMAGE_DIR ${CMAKE_CURRENT_BINARY_DIR}/images)
file(MAKE_DIRECTORY ${ORVX_SKIN_IMAGE_DIR})
set(ORVX_SKIN_IMAGE_FILES)
set(ORVX_SKIN_IMAGE_NAMES)

# Palette.
set(ICON_IDLE "#9AA3B2")     # icons at rest
set(ICON_HOT "#FFFFFF")      # window buttons under the mouse
set(ACCENT "#2D8CFF")        # selection, hot icons, primary buttons
set(ACCENT_DARK "#1F6BD6")   # pushed state
set(DANGER "#FF5F57")        # close, recording

# orvx_skin_image(NAME <png> SOURCE <svg> SIZE <WxH> [FRAMES <n>] [SET KEY=VALUE ...])
function(orvx_skin_image)
  cmake_parse_arguments(I "" "NAME;SOURCE;SIZE;FRAMES" "SET" ${ARGN})
  set(output ${ORVX_SKIN_IMAGE_DIR}/${I_NAME})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/images-src/${I_SOURCE})
  set(args --in ${source} --out ${output} --size ${I_SIZE})
  if(I_FRAMES)
    list(APPEND args --frames ${I_FRAMES})
  endif()
  foreach(pair ${I_SET})
    list(APPEND args --set ${pair})
  endforeach()
  # Sanitizer builds run the tool too; Qt's one-time allocations are not our leaks.
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:orvx-skin-rasterize> ${args}
    DEPENDS orvx-skin-rasterize ${source} ${CMAKE_CURRENT_SOURCE_DIR}/skin_images.cmake
    COMMENT "Rasterising skin image ${I_NAME}"
    VERBATIM)
  set(ORVX_SKIN_IMAGE_FILES ${ORVX_SKIN_IMAGE_FILES} ${output} PARENT_SCOPE)
  set(ORVX_SKIN_IMAGE_NAMES ${ORVX_SKIN_IMAGE_NAMES} ${I_NAME} PARENT_SCOPE)
endfunction()

# --- main window ----------------------------------------------------------------------------
orvx_skin_image(NAME Page_set_bk.png SOURCE page_bk.svg SIZE 1000x700)
orvx_skin_image(NAME Head_bk.png SOURCE header.svg SIZE 1000x80)
foreach(tab Home:tab_home:38x34 Setting:tab_setting:32x34 Help:tab_help:34x34
            Tellus:tab_tellus:32x34 Gallery:tab_gallery:36x34)
  string(REPLACE ":" ";" parts ${tab})
  list(GET parts 0 prefix)
  list(GET parts 1 drawing)
  list(GET parts 2 size)
  orvx_skin_image(NAME ${prefix}_normal.png SOURCE ${drawing}.svg SIZE ${size}
                  SET FG=${ICON_IDLE} FILLOP=0)
  orvx_skin_image(NAME ${prefix}_hot.png SOURCE ${drawing}.svg SIZE ${size}
                  SET FG=${ACCENT} FILLOP=0.22)
endforeach()
orvx_skin_image(NAME btn_min_normal.png SOURCE btn_min.svg SIZE 17x5 SET FG=${ICON_IDLE})
orvx_skin_image(NAME btn_min_hot.png SOURCE btn_min.svg SIZE 17x5 SET FG=${ICON_HOT})
orvx_skin_image(NAME btn_max_normal.png SOURCE btn_max.svg SIZE 21x16 SET FG=${ICON_IDLE})
orvx_skin_image(NAME btn_max_hot.png SOURCE btn_max.svg SIZE 21x16 SET FG=${ICON_HOT})
orvx_skin_image(NAME restore_normal.png SOURCE btn_restore.svg SIZE 21x16 SET FG=${ICON_IDLE})
orvx_skin_image(NAME restore_hot.png SOURCE btn_restore.svg SIZE 21x16 SET FG=${ICON_HOT})
orvx_skin_image(NAME btn_close_normal.png SOURCE btn_close.svg SIZE 19x17 SET FG=${ICON_IDLE})
orvx_skin_image(NAME btn_close_hot.png SOURCE btn_close.svg SIZE 19x17 SET FG=${DANGER})

# --- home page ------------------------------------------------------------------------------
orvx_skin_image(NAME Video_bk.png SOURCE side_well.svg SIZE 65x80)
orvx_skin_image(NAME opt_video_normal.png SOURCE record.svg SIZE 44x29
                SET FG=${ICON_IDLE} BODY=none DOT=${DANGER})
orvx_skin_image(NAME opt_video_hot.png SOURCE record.svg SIZE 44x29
                SET FG=${ACCENT} BODY=none DOT=${DANGER})
orvx_skin_image(NAME opt_video_clicked.png SOURCE record.svg SIZE 44x29
                SET FG=${DANGER} BODY=${DANGER} "DOT=#FFFFFF")
orvx_skin_image(NAME opt_picture_normal.png SOURCE snapshot.svg SIZE 42x34
                SET FG=${ICON_IDLE} FILLOP=0)
orvx_skin_image(NAME opt_picture_hot.png SOURCE snapshot.svg SIZE 42x34
                SET FG=${ACCENT} FILLOP=0.22)
foreach(turn rotate mirror)
  orvx_skin_image(NAME opt_${turn}_normal.png SOURCE ${turn}.svg SIZE 26x26
                  SET FG=${ICON_IDLE} FILLOP=0)
  orvx_skin_image(NAME opt_${turn}_hot.png SOURCE ${turn}.svg SIZE 26x26
                  SET FG=${ACCENT} FILLOP=0.22)
endforeach()
orvx_skin_image(NAME opt_controls_normal.png SOURCE controls.svg SIZE 42x34
                SET FG=${ICON_IDLE} FILLOP=0)
orvx_skin_image(NAME opt_controls_hot.png SOURCE controls.svg SIZE 42x34
                SET FG=${ACCENT} FILLOP=0.22)

# --- settings page --------------------------------------------------------------------------
orvx_skin_image(NAME decollator.png SOURCE separator.svg SIZE 753x1)
orvx_skin_image(NAME wifi_ico.png SOURCE wifi.svg SIZE 34x40 SET FG=${ACCENT})
orvx_skin_image(NAME formal.png SOURCE resolution.svg SIZE 35x35 SET FG=${ACCENT})
orvx_skin_image(NAME skin_switch_ico.png SOURCE language.svg SIZE 41x36 SET FG=${ACCENT})
orvx_skin_image(NAME down_arrow.png SOURCE chevron.svg SIZE 16x8 SET "FG=#5B6473")
orvx_skin_image(NAME chk_normal.png SOURCE radio.svg SIZE 184x49
                SET "BG=#262A31" "BORDER=#3A404B" "RING=#7D8696" DOT=none)
orvx_skin_image(NAME chk_hot.png SOURCE radio.svg SIZE 184x49
                SET "BG=#1B2C44" BORDER=${ACCENT} RING=${ACCENT} DOT=${ACCENT})
orvx_skin_image(NAME chk_box_normal.png SOURCE check.svg SIZE 300x49
                SET "BG=#262A31" "BORDER=#3A404B" "RING=#7D8696" MARK=none)
orvx_skin_image(NAME chk_box_hot.png SOURCE check.svg SIZE 300x49
                SET "BG=#1B2C44" BORDER=${ACCENT} RING=${ACCENT} MARK=${ACCENT})
orvx_skin_image(NAME btn_OK_normal.png SOURCE button.svg SIZE 158x54
                SET "TOP=#3592FF" "BOTTOM=#1F6BD6" "EDGE=#1A5DBD")
orvx_skin_image(NAME btn_OK_hot.png SOURCE button.svg SIZE 158x54
                SET "TOP=#5AA8FF" "BOTTOM=#2F80EA" "EDGE=#2A74D6")
# The gallery page's small buttons: the same face at toolbar size.
orvx_skin_image(NAME btn_small_normal.png SOURCE button.svg SIZE 96x30
                SET "TOP=#3A404B" "BOTTOM=#2B2F38" "EDGE=#4A5060")
orvx_skin_image(NAME btn_small_hot.png SOURCE button.svg SIZE 96x30
                SET "TOP=#5AA8FF" "BOTTOM=#2F80EA" "EDGE=#2A74D6")
orvx_skin_image(NAME btn_savefile_normal.png SOURCE folder.svg SIZE 24x19
                SET FG=${ICON_IDLE} FILLOP=0)
orvx_skin_image(NAME btn_savefile_hot.png SOURCE folder.svg SIZE 24x19
                SET FG=${ACCENT} FILLOP=0.25)
orvx_skin_image(NAME btn_savefile_pushed.png SOURCE folder.svg SIZE 24x19
                SET FG=${ACCENT_DARK} FILLOP=0.5)

# --- help and contact pages -----------------------------------------------------------------
orvx_skin_image(NAME help_text_bk.png SOURCE panel.svg SIZE 963x430)
orvx_skin_image(NAME help_test_hear.png SOURCE bullet.svg SIZE 12x12 SET FG=${ACCENT})
orvx_skin_image(NAME help_decollator.png SOURCE separator.svg SIZE 862x1)
orvx_skin_image(NAME tellus_1.png SOURCE mail.svg SIZE 18x18 SET FG=${ACCENT})
orvx_skin_image(NAME tellus_3.png SOURCE globe.svg SIZE 18x18 SET FG=${ACCENT})

# --- loading window -------------------------------------------------------------------------
# A vertical strip of 20 frames of 35 x 35: frame i is the band i*35 .. i*35+35.
orvx_skin_image(NAME loading.png SOURCE spinner.svg SIZE 35x35 FRAMES 20 SET FG=${ACCENT})

# --- camera picker --------------------------------------------------------------------------
orvx_skin_image(NAME WinSelectDev_bk.png SOURCE picker_bk.svg SIZE 520x360)
orvx_skin_image(NAME WinSelectDev_ico.png SOURCE picker_ico.svg SIZE 62x62)
orvx_skin_image(NAME WinSelectDev_list_bk.png SOURCE list_bk.svg SIZE 408x140)
orvx_skin_image(NAME WinSelectDev_btn_bk.png SOURCE button.svg SIZE 158x54
                SET "TOP=#3C414B" "BOTTOM=#2E323A" "EDGE=#464C58")
