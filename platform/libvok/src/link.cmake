# Core: kind tests compare method addresses, so identical small methods must
# keep addresses of their own.
target_compile_options(vok PRIVATE -fno-ipa-icf)
