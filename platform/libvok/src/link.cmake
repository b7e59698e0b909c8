# Core: kind tests compare method addresses, so identical small methods must
# keep addresses of their own. Calls inside the library bind directly (the
# executor calls itself once per unit).
target_compile_options(vok PRIVATE -fno-ipa-icf -fno-semantic-interposition)
