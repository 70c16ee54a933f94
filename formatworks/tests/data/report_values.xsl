<?xml version="1.0" encoding="UTF-8"?>
<!-- A test style sheet: pulls values of the XML report back out as lines of text. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text" encoding="UTF-8"/>
  <xsl:template match="/">
    <xsl:variable name="def" select="QuorvelReport/Reports/ReportDef"/>
    <xsl:for-each select="$def/PageInfo/* | $def/JobInfo/* | $def/Duts/Dut/CableInfo/*[position() &gt; 5]">
      <xsl:value-of select="local-name()"/><xsl:text>=</xsl:text><xsl:value-of select="."/><xsl:text>&#10;</xsl:text>
    </xsl:for-each>
    <xsl:for-each select="$def/TestData/BisweepSection/Bisweep">
      <xsl:text>bisweep [</xsl:text><xsl:value-of select="FiberID"/>
      <xsl:text>] length=</xsl:text><xsl:value-of select="FiberLength"/>
      <xsl:for-each select="BisweepResult/*[self::DirectionA or self::DirectionB]">
        <xsl:text> </xsl:text><xsl:value-of select="../Wavelength"/><xsl:value-of select="substring(local-name(), 10)"/>
        <xsl:text>:</xsl:text><xsl:value-of select="Attenuation"/><xsl:text>/</xsl:text><xsl:value-of select="Attenuation/@Valid"/>
        <xsl:text>,</xsl:text><xsl:value-of select="Orl"/><xsl:text>/</xsl:text><xsl:value-of select="Orl/@Valid"/>
      </xsl:for-each>
      <xsl:text>&#10;</xsl:text>
    </xsl:for-each>
    <xsl:for-each select="$def/TestData/PowerSection/Power">
      <xsl:text>power [</xsl:text><xsl:value-of select="FiberID"/><xsl:text>] </xsl:text>
      <xsl:value-of select="PowerResult/Power"/><xsl:text>/</xsl:text><xsl:value-of select="PowerResult/Power/@Valid"/>
      <xsl:text>&#10;</xsl:text>
    </xsl:for-each>
    <xsl:for-each select="$def/TestData/OrlSection/Orl">
      <xsl:text>orl [</xsl:text><xsl:value-of select="FiberID"/><xsl:text>] </xsl:text>
      <xsl:value-of select="OrlResult/Orl"/><xsl:text>@</xsl:text><xsl:value-of select="OrlResult/Wavelength"/>
      <xsl:text>&#10;</xsl:text>
    </xsl:for-each>
    <xsl:for-each select="$def/TestData/InsertionLossSection/InsertionLoss">
      <xsl:text>il [</xsl:text><xsl:value-of select="FiberID"/><xsl:text>] </xsl:text>
      <xsl:value-of select="InsertionLossResult/Attenuation"/>
      <xsl:text>&#10;</xsl:text>
    </xsl:for-each>
  </xsl:template>
</xsl:stylesheet>
