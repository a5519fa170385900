# The Debian package: `cpack` in a build tree makes quorilan-vpn_<version>_<arch>.deb of everything the
# install rules put under /usr, and quorilan-vpn-dbgsym_<version>_<arch>.ddeb with the programs' debug
# information, split off by build id, so the programs in the package are stripped.

set(QVPN_PACKAGE_MAINTAINER "Quorilan VPN packaging <packages@quorilan.kr>" CACHE STRING
    "Maintainer field of the Debian package")
if(QVPN_PACKAGE_MAINTAINER MATCHES "[\r\n]" OR NOT QVPN_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<> ]+>$")
    message(FATAL_ERROR "QVPN_PACKAGE_MAINTAINER must read 'Name <address>', not '${QVPN_PACKAGE_MAINTAINER}'")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorilan-vpn)
set(CPACK_PACKAGE_VENDOR Quorilan)
set(CPACK_PACKAGE_VERSION ${QVPN_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT ${QVPN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "client of the Quorilan VPN subscription service")
# The summary above is the description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The desktop client of the Quorilan VPN service for Korean users: log in with a
subscriber ID, choose one of the service's VPN servers and connect through
NetworkManager's PPTP plugin, with the state and time of the connection shown.
.
The client and its updater run from a program folder in each user's own data
folder, seeded from this package, so updates never write to a system folder.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QVPN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_VERSION ${QVPN_PACKAGE_VERSION})
# The libraries the programs link come from dpkg-shlibdeps; the Korean font is found by name at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-nanum")
# The tunnel is NetworkManager's; without it the client still runs and says what is missing.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "network-manager, network-manager-pptp")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_THREADS 2)

include(CPack)
