<?xml version="1.0" encoding="UTF-8"?>
<!--
  The printed report of a cable: the XML report that Lossdesk writes (docs/xml-report.md), made
  into HTML that a browser and Qt's rich-text engine show alike (tables, a few CSS rules, no
  script). Values are shown as the report holds them, except that one that rounds to zero shows
  without a sign ("-0.00" as "0.00", as the result grids show it); every text is escaped, so
  markup typed into a cable or fibre field shows as text. Values that fail their threshold are
  white and bold on red; an ORL beyond the instrument's sensitivity is shown as "> value".
  Numbers never wrap; texts (identifiers, names, comments) wrap, anywhere when they must, so
  every column stays on the page whatever their lengths.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-16" indent="yes"
              doctype-public="-//W3C//DTD HTML 4.01//EN" doctype-system="http://www.w3.org/TR/html4/strict.dtd"/>

  <!-- Numbers are shown as the report holds them, but without the sign of one that rounds to
       zero: "-0.00" (printf's negative zero, or a small negative value rounded) shows as "0.00",
       as the result grids show it. Each numeric cell reads
         substring(N, 1 + (starts-with(N, '-0') and translate(N, '-0.e+', '') = ''))
       which drops the leading "-" of a text made only of zeros, a point and an exponent;
       written out in place, since calling a template for every cell made the transformation
       half as slow again. -->
  <xsl:variable name="def" select="/QuorvelReport/Reports/ReportDef"/>
  <xsl:variable name="units" select="$def/TestData/SelectedUnits"/>

  <xsl:template match="/">
    <html>
      <head>
        <title><xsl:value-of select="$def/PageInfo/ReportTitle"/></title>
        <style type="text/css">
          body { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 9pt; color: #000000; background-color: #FFFFFF; }
          h1 { font-size: 16pt; margin: 0; }
          h2 { font-size: 11pt; margin-top: 14px; margin-bottom: 4px; color: #1F3864; }
          table.grid { border-style: solid; border-color: #A0A0A0; }
          table.grid th { background-color: #D9E1F2; font-weight: bold; text-align: center; white-space: nowrap; }
          table.grid td { text-align: right; white-space: nowrap; }
          table.grid td.id, table.grid td.text { text-align: left; white-space: normal; overflow-wrap: anywhere; }
          table.info td { overflow-wrap: anywhere; }
          table.info td.label { font-weight: bold; padding-right: 12px; }
          td.fail { color: #FFFFFF; background-color: #FF0000; font-weight: bold; }
          table.grid td.comment { text-align: left; font-style: italic; white-space: normal; overflow-wrap: anywhere; }
          p.none { font-style: italic; }
          p.copyright { font-size: 8pt; margin-top: 18px; }
        </style>
      </head>
      <body>
        <xsl:call-template name="header"/>
        <xsl:apply-templates select="$def/JobInfo"/>
        <xsl:apply-templates select="$def/Duts/Dut/CableInfo"/>
        <xsl:apply-templates select="$def/Modules"/>
        <xsl:apply-templates select="$def/Thresholds"/>
        <xsl:apply-templates select="$def/TestData/BisweepSection"/>
        <xsl:apply-templates select="$def/TestData/PowerSection"/>
        <xsl:apply-templates select="$def/TestData/InsertionLossSection"/>
        <xsl:apply-templates select="$def/TestData/OrlSection"/>
        <xsl:if test="normalize-space($def/PageInfo/CopyrightInfo)">
          <p class="copyright"><xsl:value-of select="$def/PageInfo/CopyrightInfo"/></p>
        </xsl:if>
      </body>
    </html>
  </xsl:template>

  <!-- The logo (relative to the report's own folder) and the title. -->
  <xsl:template name="header">
    <table width="100%" cellspacing="0" cellpadding="0">
      <tr>
        <td valign="middle">
          <xsl:if test="normalize-space($def/PageInfo/LogoFileName)">
            <img src="{translate($def/PageInfo/LogoFileName, '\', '/')}" alt=""/>
          </xsl:if>
        </td>
        <td valign="middle" align="right"><h1><xsl:value-of select="$def/PageInfo/ReportTitle"/></h1></td>
      </tr>
    </table>
  </xsl:template>

  <!-- A row of an information table: a label and its value. -->
  <xsl:template name="info-row">
    <xsl:param name="label"/>
    <xsl:param name="value"/>
    <tr><td class="label"><xsl:value-of select="$label"/></td><td><xsl:value-of select="$value"/></td></tr>
  </xsl:template>

  <xsl:template match="JobInfo">
    <h2>Job Information</h2>
    <table class="info" cellspacing="0" cellpadding="2">
      <xsl:call-template name="info-row"><xsl:with-param name="label">Job ID</xsl:with-param><xsl:with-param name="value" select="JobID"/></xsl:call-template>
      <xsl:call-template name="info-row"><xsl:with-param name="label">Contractor</xsl:with-param><xsl:with-param name="value" select="Contractor"/></xsl:call-template>
      <xsl:call-template name="info-row"><xsl:with-param name="label">Customer</xsl:with-param><xsl:with-param name="value" select="Customer"/></xsl:call-template>
      <xsl:call-template name="info-row"><xsl:with-param name="label">Test Date</xsl:with-param><xsl:with-param name="value" select="TestDate"/></xsl:call-template>
      <xsl:call-template name="info-row"><xsl:with-param name="label">Reason</xsl:with-param><xsl:with-param name="value" select="Reason"/></xsl:call-template>
      <xsl:call-template name="info-row"><xsl:with-param name="label">Operator A</xsl:with-param><xsl:with-param name="value" select="OperatorA"/></xsl:call-template>
      <xsl:call-template name="info-row"><xsl:with-param name="label">Operator B</xsl:with-param><xsl:with-param name="value" select="OperatorB"/></xsl:call-template>
      <xsl:call-template name="info-row"><xsl:with-param name="label" select="CustomTitle3"/><xsl:with-param name="value" select="CustomField3"/></xsl:call-template>
      <xsl:call-template name="info-row"><xsl:with-param name="label" select="CustomTitle4"/><xsl:with-param name="value" select="CustomField4"/></xsl:call-template>
    </table>
  </xsl:template>

  <xsl:template match="CableInfo">
    <h2>Cable Information</h2>
    <table class="info" cellspacing="0" cellpadding="2">
      <xsl:call-template name="info-row"><xsl:with-param name="label">Cable ID</xsl:with-param><xsl:with-param name="value" select="CableID"/></xsl:call-template>
      <xsl:call-template name="info-row"><xsl:with-param name="label">Cable Maker</xsl:with-param><xsl:with-param name="value" select="CableMaker"/></xsl:call-template>
      <xsl:call-template name="info-row"><xsl:with-param name="label">Cable Type</xsl:with-param><xsl:with-param name="value" select="CableType"/></xsl:call-template>
      <xsl:call-template name="info-row"><xsl:with-param name="label">Location A</xsl:with-param><xsl:with-param name="value" select="LocationA"/></xsl:call-template>
      <xsl:call-template name="info-row"><xsl:with-param name="label">Location B</xsl:with-param><xsl:with-param name="value" select="LocationB"/></xsl:call-template>
      <xsl:call-template name="info-row"><xsl:with-param name="label">Comment</xsl:with-param><xsl:with-param name="value" select="Comment"/></xsl:call-template>
      <xsl:call-template name="info-row"><xsl:with-param name="label" select="CustomTitle1"/><xsl:with-param name="value" select="CustomField1"/></xsl:call-template>
      <xsl:call-template name="info-row"><xsl:with-param name="label" select="CustomTitle2"/><xsl:with-param name="value" select="CustomField2"/></xsl:call-template>
    </table>
  </xsl:template>

  <xsl:template match="Modules">
    <h2>System Information</h2>
    <table class="grid" border="1" cellspacing="0" cellpadding="3">
      <tr><th>Unit</th><th>Module</th><th>Serial Number</th></tr>
      <xsl:for-each select="ModuleInfo">
        <tr>
          <td class="text"><xsl:value-of select="ModuleUnit"/></td>
          <td class="text"><xsl:value-of select="ModuleLongName"/></td>
          <td class="text"><xsl:value-of select="ModuleSerialNumber"/></td>
        </tr>
      </xsl:for-each>
    </table>
  </xsl:template>

  <xsl:template match="Thresholds">
    <h2>Thresholds</h2>
    <xsl:choose>
      <xsl:when test="ThresholdValues">
        <table class="grid" border="1" cellspacing="0" cellpadding="3">
          <tr>
            <th>Wavelength<br/>(nm)</th>
            <th>
              <xsl:text>Loss</xsl:text><br/><xsl:text>(</xsl:text><xsl:value-of select="$units/Loss"/>
              <xsl:if test="LossUnit = '1'"><xsl:text>/km</xsl:text></xsl:if>
              <xsl:text>)</xsl:text>
            </th>
            <th>ORL<br/>(<xsl:value-of select="$units/Loss"/>)</th>
            <th>Power<br/>(<xsl:value-of select="$units/Power"/>)</th>
          </tr>
          <xsl:for-each select="ThresholdValues">
            <tr>
              <td><xsl:value-of select="normalize-space(ThresholdWavelength)"/></td>
              <td><xsl:value-of select="substring(ThresholdIl, 1 + (starts-with(ThresholdIl, '-0') and translate(ThresholdIl, '-0.e+', '') = ''))"/></td>
              <td><xsl:value-of select="substring(ThresholdOrl, 1 + (starts-with(ThresholdOrl, '-0') and translate(ThresholdOrl, '-0.e+', '') = ''))"/></td>
              <td><xsl:value-of select="substring(ThresholdPower, 1 + (starts-with(ThresholdPower, '-0') and translate(ThresholdPower, '-0.e+', '') = ''))"/></td>
            </tr>
          </xsl:for-each>
        </table>
      </xsl:when>
      <xsl:otherwise><p class="none">No threshold values.</p></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- A judged value: its verdict colours the cell; the maximum reached shows as "> value". -->
  <xsl:template name="judged">
    <xsl:param name="value"/>
    <td>
      <xsl:if test="$value/@Valid = 'FALSE'"><xsl:attribute name="class">fail</xsl:attribute></xsl:if>
      <xsl:if test="$value/@Valid = '&gt; Max' and normalize-space($value)"><xsl:text>&gt; </xsl:text></xsl:if>
      <xsl:value-of select="substring($value, 1 + (starts-with($value, '-0') and translate($value, '-0.e+', '') = ''))"/>
    </td>
  </xsl:template>

  <!-- The comment of a fibre, on a row of its own across the table. -->
  <xsl:template name="comment-row">
    <xsl:param name="columns"/>
    <xsl:if test="normalize-space(Comment)">
      <tr><td class="comment" colspan="{$columns}"><xsl:text>Comment: </xsl:text><xsl:value-of select="Comment"/></td></tr>
    </xsl:if>
  </xsl:template>

  <xsl:template name="no-results">
    <p class="none">No results.</p>
  </xsl:template>

  <!-- Bisweep: tables of at most 25 fibres, a row per direction measured at each wavelength.
       Qt's rich text lays out and prints a table in a time that grows faster than its rows, and
       each table costs on its own too; 25 fibres (about four printed pages, the header row
       repeated on each) measured best. -->
  <xsl:template match="BisweepSection">
    <h2>Bisweep</h2>
    <xsl:choose>
      <xsl:when test="Bisweep">
        <xsl:variable name="ref" select="not(@NoRef = 'TRUE')"/>
        <xsl:for-each select="Bisweep[position() mod 25 = 1]">
          <table class="grid" border="1" cellspacing="0" cellpadding="3">
            <thead>
              <tr>
                <th>Fiber ID</th><th>Wavelength<br/>(nm)</th><th>Direction</th>
                <th>Loss<br/>(<xsl:value-of select="$units/Loss"/>)</th>
                <th>Mean Loss<br/>(<xsl:value-of select="$units/Loss"/>)</th>
                <th>ORL<br/>(<xsl:value-of select="$units/Loss"/>)</th>
                <th>Emitted<br/>(dBm)</th><th>Received<br/>(dBm)</th>
                <xsl:if test="$ref"><th>Offset<br/>(<xsl:value-of select="$units/Loss"/>)</th></xsl:if>
                <th>Length<br/>(<xsl:value-of select="$units/Length"/>)</th>
              </tr>
            </thead>
            <xsl:apply-templates select="." mode="rows">
              <xsl:with-param name="count" select="25"/>
              <xsl:with-param name="ref" select="$ref"/>
            </xsl:apply-templates>
          </table>
        </xsl:for-each>
      </xsl:when>
      <xsl:otherwise><xsl:call-template name="no-results"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- A table's rows: this fibre's, then those of the fibres after it, `count` fibres in all,
       taken sibling by sibling (selecting the next fibres among all the following siblings of
       each table's first would read them all every time: quadratic in the fibres). -->
  <xsl:template match="*" mode="rows">
    <xsl:param name="count"/>
    <xsl:param name="ref"/>
    <xsl:apply-templates select="." mode="row"><xsl:with-param name="ref" select="$ref"/></xsl:apply-templates>
    <xsl:if test="$count &gt; 1">
      <xsl:apply-templates select="following-sibling::*[1]" mode="rows">
        <xsl:with-param name="count" select="$count - 1"/>
        <xsl:with-param name="ref" select="$ref"/>
      </xsl:apply-templates>
    </xsl:if>
  </xsl:template>

  <!-- The rows of one Bisweep fibre. -->
  <xsl:template match="Bisweep" mode="row">
    <xsl:param name="ref"/>
    <xsl:variable name="columns" select="9 + number($ref)"/>
    <xsl:variable name="rows" select="BisweepResult/DirectionA | BisweepResult/DirectionB"/>
    <xsl:choose>
      <xsl:when test="$rows">
        <xsl:for-each select="$rows">
          <xsl:variable name="firstOfFiber" select="position() = 1"/>
          <xsl:variable name="firstOfWavelength" select="not(preceding-sibling::DirectionA or preceding-sibling::DirectionB)"/>
          <tr>
            <xsl:if test="$firstOfFiber">
              <td class="id" rowspan="{count($rows)}"><xsl:value-of select="../../FiberID"/></td>
            </xsl:if>
            <xsl:if test="$firstOfWavelength">
              <td rowspan="{count(../DirectionA | ../DirectionB)}"><xsl:value-of select="../Wavelength"/></td>
            </xsl:if>
            <td class="text">
              <xsl:choose>
                <xsl:when test="self::DirectionA">A→B</xsl:when>
                <xsl:otherwise>B→A</xsl:otherwise>
              </xsl:choose>
            </td>
            <xsl:call-template name="judged"><xsl:with-param name="value" select="Attenuation"/></xsl:call-template>
            <xsl:if test="$firstOfWavelength">
              <td rowspan="{count(../DirectionA | ../DirectionB)}"><xsl:value-of select="substring(../MeanInsertionLoss, 1 + (starts-with(../MeanInsertionLoss, '-0') and translate(../MeanInsertionLoss, '-0.e+', '') = ''))"/></td>
            </xsl:if>
            <xsl:call-template name="judged"><xsl:with-param name="value" select="Orl"/></xsl:call-template>
            <td><xsl:value-of select="substring(PowerEmitted, 1 + (starts-with(PowerEmitted, '-0') and translate(PowerEmitted, '-0.e+', '') = ''))"/></td>
            <td><xsl:value-of select="substring(ReceivedPower, 1 + (starts-with(ReceivedPower, '-0') and translate(ReceivedPower, '-0.e+', '') = ''))"/></td>
            <xsl:if test="$ref"><td><xsl:value-of select="substring(Offset, 1 + (starts-with(Offset, '-0') and translate(Offset, '-0.e+', '') = ''))"/></td></xsl:if>
            <xsl:if test="$firstOfFiber">
              <td rowspan="{count($rows)}"><xsl:value-of select="substring(../../FiberLength, 1 + (starts-with(../../FiberLength, '-0') and translate(../../FiberLength, '-0.e+', '') = ''))"/></td>
            </xsl:if>
          </tr>
        </xsl:for-each>
      </xsl:when>
      <xsl:otherwise>
        <tr>
          <td class="id"><xsl:value-of select="FiberID"/></td>
          <td colspan="{$columns - 2}"/>
          <td><xsl:value-of select="substring(FiberLength, 1 + (starts-with(FiberLength, '-0') and translate(FiberLength, '-0.e+', '') = ''))"/></td>
        </tr>
      </xsl:otherwise>
    </xsl:choose>
    <xsl:call-template name="comment-row"><xsl:with-param name="columns" select="$columns"/></xsl:call-template>
  </xsl:template>

  <!-- Power, insertion loss and ORL: a row per fibre, in tables of at most 50 fibres. -->
  <xsl:template match="PowerSection">
    <h2>Power Meter - Power</h2>
    <xsl:choose>
      <xsl:when test="Power">
        <xsl:for-each select="Power[position() mod 50 = 1]">
          <table class="grid" border="1" cellspacing="0" cellpadding="3">
          <thead><tr><th>Fiber ID</th><th>Wavelength<br/>(nm)</th><th>Power<br/>(<xsl:value-of select="$units/Power"/>)</th></tr></thead>
          <xsl:apply-templates select="." mode="rows"><xsl:with-param name="count" select="50"/></xsl:apply-templates>
          </table>
          </xsl:for-each>
      </xsl:when>
      <xsl:otherwise><xsl:call-template name="no-results"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template match="Power" mode="row">
    <tr>
      <td class="id"><xsl:value-of select="FiberID"/></td>
      <td><xsl:value-of select="PowerResult/Wavelength"/></td>
      <xsl:call-template name="judged"><xsl:with-param name="value" select="PowerResult/Power"/></xsl:call-template>
    </tr>
    <xsl:call-template name="comment-row"><xsl:with-param name="columns" select="3"/></xsl:call-template>
  </xsl:template>

  <xsl:template match="InsertionLossSection">
    <h2>Power Meter - Loss</h2>
    <xsl:choose>
      <xsl:when test="InsertionLoss">
        <xsl:for-each select="InsertionLoss[position() mod 50 = 1]">
          <table class="grid" border="1" cellspacing="0" cellpadding="3">
          <thead>
            <tr>
              <th>Fiber ID</th><th>Wavelength<br/>(nm)</th><th>Loss<br/>(<xsl:value-of select="$units/Loss"/>)</th>
              <th>Received<br/>(dBm)</th><th>Reference<br/>(dBm)</th>
            </tr>
          </thead>
          <xsl:apply-templates select="." mode="rows"><xsl:with-param name="count" select="50"/></xsl:apply-templates>
          </table>
          </xsl:for-each>
      </xsl:when>
      <xsl:otherwise><xsl:call-template name="no-results"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template match="InsertionLoss" mode="row">
    <tr>
      <td class="id"><xsl:value-of select="FiberID"/></td>
      <td><xsl:value-of select="InsertionLossResult/Wavelength"/></td>
      <xsl:call-template name="judged"><xsl:with-param name="value" select="InsertionLossResult/Attenuation"/></xsl:call-template>
      <td><xsl:value-of select="substring(InsertionLossResult/ReceivedPower, 1 + (starts-with(InsertionLossResult/ReceivedPower, '-0') and translate(InsertionLossResult/ReceivedPower, '-0.e+', '') = ''))"/></td>
      <td><xsl:value-of select="substring(InsertionLossResult/Reference, 1 + (starts-with(InsertionLossResult/Reference, '-0') and translate(InsertionLossResult/Reference, '-0.e+', '') = ''))"/></td>
    </tr>
    <xsl:call-template name="comment-row"><xsl:with-param name="columns" select="5"/></xsl:call-template>
  </xsl:template>

  <xsl:template match="OrlSection">
    <h2>Manual ORL</h2>
    <xsl:choose>
      <xsl:when test="Orl">
        <xsl:for-each select="Orl[position() mod 50 = 1]">
          <table class="grid" border="1" cellspacing="0" cellpadding="3">
          <thead>
            <tr>
              <th>Fiber ID</th><th>Wavelength<br/>(nm)</th><th>ORL<br/>(<xsl:value-of select="$units/Loss"/>)</th>
              <th>Sensitivity<br/>(<xsl:value-of select="$units/Loss"/>)</th>
              <th>Reflected<br/>(<xsl:value-of select="$units/Power"/>)</th>
              <th>Transmitted<br/>(<xsl:value-of select="$units/Power"/>)</th>
            </tr>
          </thead>
          <xsl:apply-templates select="." mode="rows"><xsl:with-param name="count" select="50"/></xsl:apply-templates>
          </table>
          </xsl:for-each>
      </xsl:when>
      <xsl:otherwise><xsl:call-template name="no-results"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template match="Orl" mode="row">
    <tr>
      <td class="id"><xsl:value-of select="FiberID"/></td>
      <td><xsl:value-of select="OrlResult/Wavelength"/></td>
      <xsl:call-template name="judged"><xsl:with-param name="value" select="OrlResult/Orl"/></xsl:call-template>
      <td><xsl:value-of select="substring(OrlResult/OrlSensitivity, 1 + (starts-with(OrlResult/OrlSensitivity, '-0') and translate(OrlResult/OrlSensitivity, '-0.e+', '') = ''))"/></td>
      <td><xsl:value-of select="substring(OrlResult/OrlReflectPower, 1 + (starts-with(OrlResult/OrlReflectPower, '-0') and translate(OrlResult/OrlReflectPower, '-0.e+', '') = ''))"/></td>
      <td><xsl:value-of select="substring(OrlResult/OrlTransmitPower, 1 + (starts-with(OrlResult/OrlTransmitPower, '-0') and translate(OrlResult/OrlTransmitPower, '-0.e+', '') = ''))"/></td>
    </tr>
    <xsl:call-template name="comment-row"><xsl:with-param name="columns" select="6"/></xsl:call-template>
  </xsl:template>
</xsl:stylesheet>
