/*
 * Keeps the message as a string of its own, so the caller's text or format arguments need not
 * outlive the constructor.
 */
#include "CException.h"

#include <cstdarg>
#include <cstdio>

CException::CException(const std::string& message) : m_sMessage(message) {}

CException::CException(const char* format, ...) {
  char buf[1000];
  va_list ap;
  va_start(ap, format);
  // vsnprintf cuts longer text to fit buf and still terminates it; a null format gives an empty
  // message.
  std::vsnprintf(buf, sizeof buf, format ? format : "", ap);
  va_end(ap);
  m_sMessage = buf;
}

CException::CException(const CException& other) : std::exception(other), m_sMessage(other.m_sMessage) {}

CException& CException::operator=(const CException& other) {
  m_sMessage = other.m_sMessage;
  return *this;
}

CException::~CException() noexcept {
#ifndef ML_EXCEPTION_QUIET
  std::fputs("destructor \n", stdout);
  std::fflush(stdout);
#endif
}

const char* CException::what() const noexcept {
#ifndef ML_EXCEPTION_QUIET
  std::fputs("getting message\n", stdout);
  std::fflush(stdout);
#endif
  // The pointer is valid only while this object lives and is not assigned to.
  return m_sMessage.c_str();
}
