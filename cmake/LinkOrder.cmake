# Lists every target of the components with the targets it links, each
# with its component, in build/<preset>/link-order.txt, and registers the
# test that fails on a back edge: a target of one component linking a
# library of a component later in TBX_ALL_COMPONENTS.

# The component of a directory of the source tree: the longest entry of
# TBX_ALL_COMPONENTS that holds it, or "" outside every component.
function(tbx_component_of dir out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  set(best "")
  foreach(component IN LISTS TBX_ALL_COMPONENTS)
    string(LENGTH "${component}" n)
    string(LENGTH "${best}" m)
    if((rel STREQUAL component OR rel MATCHES "^${component}/") AND n GREATER m)
      set(best ${component})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

function(tbx_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    tbx_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# "component target -> component linked" lines for every link between two
# targets of the components.
function(tbx_write_link_order file)
  tbx_targets_below(${PROJECT_SOURCE_DIR} targets)
  set(lines "# component:target -> component:linked\n")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    tbx_component_of(${dir} from)
    if(from STREQUAL "")
      continue()
    endif()
    set(linked "")
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libs ${target} ${property})
      if(libs)
        list(APPEND linked ${libs})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES linked)
    foreach(lib IN LISTS linked)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(NOT TARGET ${lib})
        continue()
      endif()
      get_target_property(aliased ${lib} ALIASED_TARGET)
      if(aliased)
        set(lib ${aliased})
      endif()
      get_target_property(imported ${lib} IMPORTED)
      if(imported)
        continue()
      endif()
      get_target_property(libdir ${lib} SOURCE_DIR)
      tbx_component_of(${libdir} to)
      if(NOT to STREQUAL "")
        string(APPEND lines "${from}:${target} -> ${to}:${lib}\n")
      endif()
    endforeach()
  endforeach()
  file(WRITE ${file} "${lines}")
endfunction()

set(TBX_LINK_ORDER_FILE ${CMAKE_BINARY_DIR}/link-order.txt)
tbx_write_link_order(${TBX_LINK_ORDER_FILE})
if(BUILD_TESTING)
  add_test(NAME link_order
           COMMAND ${CMAKE_COMMAND} "-DORDER=${TBX_ALL_COMPONENTS}" -DLINKS=${TBX_LINK_ORDER_FILE}
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_link_order.cmake)
  # The check itself finds the back edge of a small listing.
  add_test(NAME link_order_finds_back_edge
           COMMAND ${CMAKE_COMMAND} "-DORDER=low;middle;high"
                   -DLINKS=${PROJECT_SOURCE_DIR}/cmake/tests/back_edge.txt
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_link_order.cmake)
  set_tests_properties(link_order_finds_back_edge PROPERTIES
                       PASS_REGULAR_EXPRESSION "back edge: middle:b -> high:c"
                       FAIL_REGULAR_EXPRESSION "back edge: high:c -> low:a|back edge: middle:b -> low")
endif()
