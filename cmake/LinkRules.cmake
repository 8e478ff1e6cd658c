# The link rules of the layers that a stray target_link_libraries would break without a
# compiler error: configuration fails when a target's link closure reaches a library it must
# not link. Included once every target is defined.

# The libraries that `target` links, directly or through the libraries it links.
function(telvane_link_closure target out)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(imported ${current} IMPORTED)
    set(links)
    if(NOT imported)
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      # A static library's private links reach its users as $<LINK_ONLY:...>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      list(APPEND queue ${link})
    endforeach()
  endwhile()
  list(REMOVE_ITEM seen ${target})
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(telvane_forbid_links target)
  telvane_link_closure(${target} closure)
  foreach(forbidden IN LISTS ARGN)
    if(forbidden IN_LIST closure)
      message(FATAL_ERROR "${target} must not link ${forbidden} (cmake/LinkRules.cmake)")
    endif()
  endforeach()
endfunction()

set(telvane_qt Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network)
set(telvane_above_platform telvane_ras telvane_settings telvane_dialplan telvane_ui
    telvane_rasbinding traylark_core)

# The object model: the Win32 layouts and the kernel stand-in only; no RAS stand-in, no Qt.
telvane_forbid_links(telvane_ras ${telvane_qt} telvane_rasapi telvane_rasdlg
                     telvane_rasman_protocol telvane_shell telvane_desktop telvane_registry
                     ${telvane_above_platform})
# The settings reach files and the registry, nothing of RAS or the user interface.
telvane_forbid_links(telvane_settings telvane_ras telvane_rasapi telvane_ui telvane_rasbinding
                     telvane_dialplan)
# The dialling core: the settings, the file layer and the Win32 types; no Qt, no RAS, no window.
telvane_forbid_links(telvane_dialplan ${telvane_qt} telvane_ras telvane_rasapi telvane_rasdlg
                     telvane_rasman_protocol telvane_rasman_core telvane_shell telvane_desktop
                     telvane_ui telvane_rasbinding traylark_core)
# Only the entry dialogs of the RAS stand-in show widgets; the service shows nothing at all.
telvane_forbid_links(telvane_rasapi Qt6::Gui Qt6::Widgets telvane_rasdlg telvane_rasman_core
                     ${telvane_above_platform})
telvane_forbid_links(telvane-rasman ${telvane_qt} telvane_rasapi ${telvane_above_platform})
telvane_forbid_links(telvane-logon Qt6::Gui Qt6::Widgets ${telvane_above_platform})
foreach(platform_library telvane_win32 telvane_kernel telvane_registry telvane_rasman_protocol
        telvane_rasman_core telvane_rasdlg telvane_shell telvane_desktop)
  telvane_forbid_links(${platform_library} ${telvane_above_platform})
endforeach()
telvane_forbid_links(telvane_win32 telvane_kernel telvane_registry telvane_rasapi telvane_shell
                     telvane_desktop ${telvane_qt})
# The command-line dialer shows no window: Qt Core for its command line, no entry dialogs.
telvane_forbid_links(telvane-dial Qt6::Gui Qt6::Widgets telvane_rasdlg telvane_ui
                     telvane_rasbinding telvane_desktop)
