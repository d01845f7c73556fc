# The layers of src/, lowest first; the features stand in their own order
# between the components and the shell. A file includes, and a module links,
# only its own layer and those below it. The order is written here once: the
# build checks the modules' links against it (zarizo_check_module_layers) and
# the layering test checks every #include.
set(ZARIZO_LAYERS
  platform
  l10n
  config
  components
  features/common
  features/auth
  features/preference
  features/feedback
  features/notification
  features/calendar
  features/task
  features/mail
  features/message
  features/inbox
  features/time_saved
  shell
  app)

# A layer is one folder of src/, or one under features/; a path's layer is
# found by its first folder (its first two under features/).
set(_zarizo_layer_index 0)
foreach(layer ${ZARIZO_LAYERS})
  set(_zarizo_layer_rank_${layer} ${_zarizo_layer_index})
  math(EXPR _zarizo_layer_index "${_zarizo_layer_index} + 1")
endforeach()

# The layer of a path under src/ and its index in ZARIZO_LAYERS, or an empty
# layer and -1 for a path outside every layer.
function(zarizo_layer_of path out_layer out_rank)
  if(path MATCHES "^(features/[^/]+)(/|$)")
    set(layer "${CMAKE_MATCH_1}")
  elseif(path MATCHES "^([^/]+)(/|$)")
    set(layer "${CMAKE_MATCH_1}")
  else()
    set(layer "")
  endif()
  if(layer STREQUAL "" OR NOT DEFINED _zarizo_layer_rank_${layer})
    set(${out_layer} "" PARENT_SCOPE)
    set(${out_rank} -1 PARENT_SCOPE)
  else()
    set(${out_layer} "${layer}" PARENT_SCOPE)
    set(${out_rank} ${_zarizo_layer_rank_${layer}} PARENT_SCOPE)
  endif()
endfunction()

# Fails the configuration when a module of src/ links a module of a higher
# layer, naming both.
function(zarizo_check_module_layers)
  get_property(modules GLOBAL PROPERTY ZARIZO_APP_MODULES)
  get_property(plugins GLOBAL PROPERTY ZARIZO_PLUGINS)
  set(src ${PROJECT_SOURCE_DIR}/src)
  set(failures "")
  foreach(module ${modules} ${plugins})
    get_target_property(dir ${module} SOURCE_DIR)
    file(RELATIVE_PATH rel ${src} ${dir})
    zarizo_layer_of("${rel}" layer rank)
    get_target_property(deps ${module} LINK_LIBRARIES)
    if(NOT deps)
      continue()
    endif()
    foreach(dep ${deps})
      if(NOT dep IN_LIST modules)
        continue()
      endif()
      get_target_property(dep_dir ${dep} SOURCE_DIR)
      file(RELATIVE_PATH dep_rel ${src} ${dep_dir})
      zarizo_layer_of("${dep_rel}" dep_layer dep_rank)
      if(dep_rank GREATER rank)
        list(APPEND failures "${module} (${rel}) links ${dep} (${dep_rel})")
      endif()
    endforeach()
  endforeach()
  if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "These modules link a higher layer:\n  ${text}")
  endif()
endfunction()
