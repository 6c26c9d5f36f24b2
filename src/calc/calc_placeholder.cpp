// replaced as the subsystem grows
