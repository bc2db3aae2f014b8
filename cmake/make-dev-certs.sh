#!/usr/bin/env bash
# usage: make-dev-certs.sh OPENSSL DIR
set -euo pipefail
openssl=$1
dir=$2
cd "$dir"
umask 077

ca() { # name subject
  "$openssl" req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 \
    -subj "/CN=$2" -keyout "$1.key" -out "$1.pem" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
leaf() { # name ca subjectAltName
  "$openssl" req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -subj "/CN=$1" -keyout "$1.key" -out "$1.csr" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' "$3" > "$1.ext"
  "$openssl" x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days 825 \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}

ca dev-ca "Pilo Development CA"
leaf server dev-ca "IP:127.0.0.1,DNS:localhost"
leaf wrong-host dev-ca "DNS:service.invalid"
ca other-ca "Public Style Root CA"
leaf other-server other-ca "IP:127.0.0.1,DNS:localhost"
chmod 0644 ./*.pem
