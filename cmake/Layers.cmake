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

# The index in ZARIZO_LAYERS of a path under src/ (the longest layer it lies
# in), or -1 for a path outside every layer.
function(zarizo_layer_of path out)
  set(found -1)
  set(found_length 0)
  set(index 0)
  foreach(layer ${ZARIZO_LAYERS})
    string(LENGTH "${layer}" length)
    if((path STREQUAL layer OR path MATCHES "^${layer}/") AND length GREATER found_length)
      set(found ${index})
      set(found_length ${length})
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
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
    zarizo_layer_of("${rel}" rank)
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
      zarizo_layer_of("${dep_rel}" dep_rank)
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
