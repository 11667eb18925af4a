# Save texts (the store's text form, escapes for printf '%b') shared by the
# scripts that play the game from prepared saves. Sourced, not run.
#
# FINISHED: every tutorial done. UPGRADED: that and every upgrade at the
# level that keeps an autoplayed run going from the morning into the night.
FINISHED='tutorials="11111111"\n'
UPGRADED="${FINISHED}max_health_upgrade=20\nhealth_per_life_upgrade=20\nregeneration_upgrade=20\narmor_upgrade=20\nacceleration_upgrade=12\ndodge_chance_upgrade=20\nfireflies_upgrade=20\nberry_boost_upgrade=8\nnum_berries=420\n"
