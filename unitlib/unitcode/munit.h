// Internal: start-up order of the library's class records and error-table registrations.
#pragma once

// Each unit registers its class record, then its error table, in the order MIniFile, MFile,
// MObject, MCounter, MDateTime, so both lists read from the head MDateTime, MCounter, MObject,
// MFile, MIniFile. Static objects of different files start in no defined order, so every
// registration carries its own start-up priority; they all run before any other static object
// of the program, which may therefore already use library objects.
#if defined(__GNUC__)
#define MUNIT_INIT(order) __attribute__((init_priority(1000 + (order))))
#else
#define MUNIT_INIT(order)
#endif

enum MUnitOrder {
    MUNIT_MINIFILE_CLASS = 1,
    MUNIT_MINIFILE_TABLE,
    MUNIT_MFILE_CLASS,
    MUNIT_MFILE_TABLE,
    MUNIT_MOBJECT_CLASS,
    MUNIT_MOBJECT_TABLE,
    MUNIT_MCOUNTER_CLASS,
    MUNIT_MCOUNTER_TABLE,
    MUNIT_MDATETIME_CLASS,
    MUNIT_MDATETIME_TABLE,
};

// The end-of-table row that closes every error table.
#define MERROR_TABLE_END                                                                           \
    { 0u, "MObject", "错误代码定义表结束标志" }
