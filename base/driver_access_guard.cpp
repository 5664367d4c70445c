// libdriver_access_guard carries the whole base library; its code lives in
// the component folders beside this file and is linked in whole.
